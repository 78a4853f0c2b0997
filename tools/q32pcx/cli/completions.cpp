// bash, zsh and fish completions of q32pcx from the option table.
#include "tools/q32pcx/cli/completions.h"

#include <cstring>
#include <vector>

#include "tools/q32pcx/cli/option_table.h"

namespace {

// Splits at spaces only; a tab or newline stays inside its word. Spaces in front, at the end or
// doubled give no empty words, so " pcx  png " gives two.
std::vector<std::string> Words(const char *text)
{
    std::vector<std::string> words;
    for (const char *p = text; *p;) {
        while (*p == ' ')
            ++p;
        const char *end = p;
        while (*end && *end != ' ')
            ++end;
        // Spaces at the end of the text leave p and end both on the terminator: there is no word
        // to add, and the loop then stops.
        if (end > p)
            words.emplace_back(p, end);
        p = end;
    }
    return words;
}

// Changes ASCII letters only, whatever the locale, and leaves digits and other bytes alone.
std::string Upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return text;
}

// "pcx|dcx|...|PCX|DCX|...": the extensions in either case.
std::string Alternatives(const char *extensions)
{
    // The upper half starts with its own '|', which joins the two: "pcx png" gives "pcx|png" and
    // "|PCX|PNG". An empty list gives an empty string. Mixed case such as "Pcx" is not among the
    // alternatives.
    std::string lower, upper;
    for (const std::string &word : Words(extensions)) {
        if (!lower.empty())
            lower += '|';
        lower += word;
        upper += '|';
        upper += Upper(word);
    }
    return lower + upper;
}

// Makes one shell word of any text. A quote cannot stand inside single quotes, so it closes them,
// adds an escaped quote and opens them again: it's becomes 'it'\''s'.
std::string SingleQuoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The palette list holds palette files alone; the images that can carry a palette are added, with
// a space in front to keep the last extension apart.
std::string PaletteExtensions()
{
    return std::string(paletteExtensions) + " pcx png";
}

// The names a command takes, its own and the global options'.
std::string OptionNames(unsigned bit)
{
    std::string names;
    for (unsigned i = 0; i < optionCount; ++i) {
        const OptionInfo &option = optionTable[i];
        // The global bit is always let in, so a command's list has the global options too; called
        // with forGlobal alone, it gives just those.
        if (!(option.commands & (bit | forGlobal)))
            continue;
        names += std::string(names.empty() ? "" : " ") + option.longName;
        if (option.shortName)
            names += std::string(" -") + option.shortName;
    }
    return names;
}

std::string CommandNames()
{
    std::string names;
    for (unsigned i = 0; i < commandCount; ++i)
        names += std::string(i ? " " : "") + commandTable[i].name;
    return names;
}

}  // namespace

std::string BashCompletion()
{
    std::string commands = CommandNames();
    // The command names as one case pattern: info|show|...
    std::string pattern = commands;
    // Works because a command's name has no space: each space in the list is then a boundary
    // between two names.
    for (char &c : pattern)
        if (c == ' ')
            c = '|';
    // The script runs with or without the bash-completion package, testing for its functions
    // first. The loop looks for the command's name before the cursor and stops at the first. It
    // steps over the word after --module, so that a module path spelled like a command is not
    // taken for one.
    std::string out =
        "# bash completion of q32pcx, written from its option table.\n"
        "_q32pcx_files()\n"
        "{\n"
        "    if declare -F _filedir >/dev/null; then\n"
        "        _filedir \"$1\"\n"
        "    else\n"
        "        compopt -o filenames 2>/dev/null\n"
        "        COMPREPLY=($(compgen -d -- \"$cur\") $(compgen -f -X \"!*.$1\" -- \"$cur\"))\n"
        "    fi\n"
        "}\n"
        "\n"
        "_q32pcx()\n"
        "{\n"
        "    local cur prev words cword split=false\n"
        "    if declare -F _init_completion >/dev/null; then\n"
        "        _init_completion -s || return\n"
        "    else\n"
        "        cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "        words=(\"${COMP_WORDS[@]}\") cword=$COMP_CWORD\n"
        "    fi\n"
        "    local command= i\n"
        "    for ((i = 1; i < cword; i++)); do\n"
        "        case ${words[i]} in\n"
        "            --module) ((i++)) ;;\n"
        "            " + pattern + ")\n";
    out += "                command=${words[i]}\n"
           "                break ;;\n"
           "        esac\n"
           "    done\n"
           "    case $prev in\n";
    for (unsigned i = 0; i < optionCount; ++i) {
        const OptionInfo &option = optionTable[i];
        // Only an option that must have a value takes the next word as that value. After any other
        // option the next word is completed as an ordinary argument.
        if (option.value != OptionValue::Required)
            continue;
        std::string names = option.longName;
        if (option.shortName)
            names += std::string("|-") + option.shortName;
        std::string action;
        switch (option.completes) {
        case Completes::Values:
            // The list is quoted to reach compgen as the one word that -W takes; compgen splits it
            // itself.
            action = "COMPREPLY=($(compgen -W " + SingleQuoted(option.values) + " -- \"$cur\"))";
            break;
        case Completes::Directories:
            action = "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\"))";
            break;
        case Completes::Files:
            action = "compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- \"$cur\"))";
            break;
        case Completes::Palettes:
            action = "_q32pcx_files '@(" + Alternatives(PaletteExtensions().c_str()) + ")'";
            break;
        case Completes::Images:
            action = "_q32pcx_files '@(" + Alternatives(readExtensions) + ")'";
            break;
        // The shell's no-op: the branch still returns after it, so a free value such as a number
        // is not offered file names.
        case Completes::Nothing: action = ":"; break;
        }
        out += "        " + names + ")\n            " + action + "\n            return ;;\n";
    }
    // split is true when the word was --name=value. Where no branch above took the option, the
    // script stops here, as the text after the '=' is no operand to complete.
    out += "    esac\n"
           "    $split && return\n"
           "    if [[ $cur == -* ]]; then\n"
           "        case $command in\n";
    for (unsigned i = 0; i < commandCount; ++i)
        out += std::string("            ") + commandTable[i].name + ") COMPREPLY=($(compgen -W " +
               SingleQuoted(OptionNames(commandTable[i].bit)) + " -- \"$cur\")) ;;\n";
    // With no command typed yet, $command is empty and falls to this default, which offers the
    // global options only. A word without a dash then gets the command names, or image files once
    // a command is there.
    out += "            *) COMPREPLY=($(compgen -W " + SingleQuoted(OptionNames(forGlobal)) +
           " -- \"$cur\")) ;;\n"
           "        esac\n"
           "        return\n"
           "    fi\n"
           "    if [[ -z $command ]]; then\n"
           "        COMPREPLY=($(compgen -W " + SingleQuoted(commands) + " -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    _q32pcx_files '@(" + Alternatives(readExtensions) + ")'\n"
           "} &&\n"
           "    complete -F _q32pcx q32pcx\n";
    return out;
}

namespace {

// A help line as zsh's _arguments shows it: no brackets, no quotes to end the word.
std::string ZshText(const std::string &text)
{
    // A ']' in the help would end the bracketed description early. Quotes are left for
    // SingleQuoted, which wraps the whole spec later.
    std::string out;
    for (char c : text)
        out += c == '[' ? '(' : c == ']' ? ')' : c;
    return out;
}

// Gives the ":message:action" tail of an _arguments spec. An option without an argument name has
// an empty message.
std::string ZshAction(const OptionInfo &option)
{
    std::string argument = option.argument ? option.argument : "";
    switch (option.completes) {
    case Completes::Values: return ":" + argument + ":(" + option.values + ")";
    case Completes::Directories: return ":" + argument + ":_files -/";
    case Completes::Files: return ":" + argument + ":_files";
    case Completes::Palettes: {
        std::string globs;
        for (const std::string &word : Words(PaletteExtensions().c_str()))
            globs += (globs.empty() ? "" : "|") + word;
        // (#i) ignores case, so the extensions are listed once, unlike in the bash script; (-.)
        // keeps regular files, links to them included.
        return ":" + argument + ":_files -g \"*.(#i)(" + globs + ")(-.)\"";
    }
    // An action of one space tells zsh that a value is expected but that it has nothing to offer.
    default: return ":" + argument + ": ";
    }
}

// The bits are taken as given: the global options come in only when the caller adds forGlobal,
// unlike in OptionNames.
std::string ZshSpecs(unsigned bit)
{
    std::string out;
    for (unsigned i = 0; i < optionCount; ++i) {
        const OptionInfo &option = optionTable[i];
        if (!(option.commands & bit))
            continue;
        std::string help = ZshText(option.help);
        help.insert(help.begin(), '[');
        help += ']';
        std::string action = option.value == OptionValue::Required ? ZshAction(option) : "";
        // Names both spellings, so that once one is on the line zsh offers neither again. It stays
        // empty for an option with a long name only.
        std::string exclusion;
        if (option.shortName)
            exclusion = std::string("(-") + option.shortName + " " + option.longName + ")";
        // The '+' lets the value follow the short option in the same word or in the next one.
        if (option.shortName)
            out += " \\\n    " + SingleQuoted(exclusion + "-" + option.shortName +
                                              (option.value == OptionValue::Required ? "+" : "") +
                                              help + action);
        // "=" takes the value after an equals sign or as the next word; "=-" only after the equals
        // sign, so an optional number never swallows the operand that follows.
        std::string longSpec = option.longName;
        if (option.value == OptionValue::Required)
            longSpec += "=";
        else if (option.value == OptionValue::OptionalNumber)
            longSpec += "=-";
        out += " \\\n    " + SingleQuoted(exclusion + longSpec + help + action);
    }
    return out;
}

}  // namespace

std::string ZshCompletion()
{
    std::string images;
    for (const std::string &word : Words(readExtensions))
        images += (images.empty() ? "" : "|") + word;
    std::string out = "#compdef q32pcx\n"
                      "# zsh completion of q32pcx, written from its option table.\n"
                      "_q32pcx() {\n"
                      "    local curcontext=$curcontext state line ret=1\n"
                      "    typeset -A opt_args\n"
                      "    _arguments -C" + ZshSpecs(forGlobal) +
                      " \\\n    '1:command:->command' '*::argument:->argument' && ret=0\n"
                      "    case $state in\n"
                      "    command)\n"
                      "        local -a commands\n"
                      "        commands=(";
    // _describe splits each entry at its first colon, so a command's name must not contain one.
    for (unsigned i = 0; i < commandCount; ++i)
        out += std::string(i ? " " : "") +
               SingleQuoted(std::string(commandTable[i].name) + ":" + commandTable[i].summary);
    out += ")\n"
           "        _describe -t commands 'q32pcx command' commands && ret=0 ;;\n"
           "    argument)\n"
           "        curcontext=${curcontext%:*:*}:q32pcx-$line[1]:\n"
           "        case $line[1] in\n";
    // Each command has an _arguments call of its own, with the global options added because they
    // are accepted after the command's name too.
    for (unsigned i = 0; i < commandCount; ++i)
        out += std::string("        ") + commandTable[i].name + ")\n            _arguments" +
               ZshSpecs(commandTable[i].bit | forGlobal) + " \\\n    " +
               SingleQuoted("*:image:_files -g \"*.(#i)(" + images + ")(-.)\"") +
               " && ret=0 ;;\n";
    out += "        esac ;;\n"
           "    esac\n"
           "    return ret\n"
           "}\n"
           "_q32pcx \"$@\"\n";
    return out;
}

std::string FishCompletion()
{
    std::string commands = CommandNames();
    // The -f turns file names off for the whole tool; the options that want them and the image
    // lines at the end bring them back.
    std::string out = "# fish completion of q32pcx, written from its option table.\n"
                      "complete -c q32pcx -f\n";
    for (unsigned i = 0; i < commandCount; ++i)
        out += "complete -c q32pcx -n " +
               SingleQuoted("not __fish_seen_subcommand_from " + commands) + " -a " +
               commandTable[i].name + " -d " + SingleQuoted(commandTable[i].summary) + "\n";
    for (unsigned i = 0; i < optionCount; ++i) {
        const OptionInfo &option = optionTable[i];
        // Lists the commands that take the option. If there are none, the line gets no -n test and
        // the option is offered everywhere.
        std::string condition;
        for (unsigned c = 0; c < commandCount; ++c)
            if (option.commands & commandTable[c].bit)
                condition += std::string(" ") + commandTable[c].name;
        std::string line = "complete -c q32pcx";
        if (!condition.empty())
            line += " -n " + SingleQuoted("__fish_seen_subcommand_from" + condition);
        if (option.shortName)
            line += std::string(" -s ") + option.shortName;
        // fish wants the name without its dashes: "--module" + 2 is "module". Every long name must
        // therefore start with two.
        line += std::string(" -l ") + (option.longName + 2);
        // -x requires a value and keeps files out; -r -F requires one and forces files on, against
        // the -f of the first line.
        if (option.value == OptionValue::Required) {
            switch (option.completes) {
            case Completes::Values: line += " -x -a " + SingleQuoted(option.values); break;
            case Completes::Directories: line += " -x -a '(__fish_complete_directories)'"; break;
            case Completes::Nothing: line += " -x"; break;
            default: line += " -r -F"; break;
            }
        }
        out += line + " -d " + SingleQuoted(option.help) + "\n";
    }
    // One line for each extension, in force once any command has been typed.
    for (const std::string &extension : Words(readExtensions))
        out += "complete -c q32pcx -n " +
               SingleQuoted("__fish_seen_subcommand_from " + commands) +
               " -a '(__fish_complete_suffix ." + extension + ")'\n";
    return out;
}
