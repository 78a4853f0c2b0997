// The command line of q32pcx, read by one parser from the option table.
#include "tools/q32pcx/cli/options.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "tools/q32pcx/cli/help.h"
#include "tools/q32pcx/cli/usage.h"

namespace {

// Decides whether an OptionalNumber option may take the next argument. Only digits count, so an
// empty text, "-5" and "9.5" do not, and in "--threshold page.pcx" the file name stays an operand.
// The range is left to the option's own callback: "999" passes here.
bool IsNumber(const char *text)
{
    if (!*text)
        return false;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return false;
    return true;
}

// The empty command skips the lookup and means the global level; a name FindCommand does not know
// falls back to the same bit.
unsigned CommandBit(const char *command)
{
    const CommandInfo *info = *command ? FindCommand(command) : nullptr;
    return info ? info->bit : forGlobal;
}

// Edit distance (insertions, deletions and replacements, each costing 1), kept in one row instead
// of a full table. Before pass i, row[j] is the distance from the first i - 1 characters of a to
// the first j of b. With an empty a the loop never runs and the result is b's length.
size_t Distance(const std::string &a, const std::string &b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            // The three choices are dropping a's character, inserting b's, or pairing the two,
            // which is free when they are equal. The old row[j] was saved in above because the
            // next column needs it as its diagonal after this line has overwritten it.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// " (did you mean --colors?)" for a long option near one of the command's, or of
// which it is the start; "" when none is near.
std::string Suggestion(unsigned command, const std::string &typed)
{
    std::vector<std::string> closest;
    // What the typed name starts, first: "--co" is --colors or --compression.
    for (unsigned i = 0; i < optionCount; ++i)
        if ((optionTable[i].commands & (command | forGlobal)) &&
            std::strncmp(optionTable[i].longName, typed.c_str(), typed.size()) == 0)
            closest.push_back(optionTable[i].longName);
    // Else the spellings at the least edit distance, two at most.
    size_t best = 3;
    // Since best starts at 3 and an equal distance is accepted below, a name three edits away
    // still counts and one four away does not. A closer name empties the list; ties are added to
    // it.
    std::vector<std::string> nearest;
    // Skipped entirely once a prefix matched, so the two kinds of candidate never mix.
    for (unsigned i = 0; i < optionCount && closest.empty(); ++i) {
        const OptionInfo &option = optionTable[i];
        if (!(option.commands & (command | forGlobal)))
            continue;
        size_t distance = Distance(typed, option.longName);
        if (distance < best) {
            best = distance;
            nearest.clear();
        }
        if (distance == best)
            nearest.push_back(option.longName);
    }
    if (closest.empty())
        closest = nearest;
    // Here the spelling must match exactly; the first command in table order that has the option
    // is the one named.
    if (closest.empty()) {
        // An option of another command, given to this one.
        for (unsigned i = 0; i < commandCount; ++i)
            if (const OptionInfo *other = FindLong(commandTable[i].bit, typed.data(), (unsigned)typed.size()))
                return std::string(" (") + other->longName + " is an option of " +
                       commandTable[i].name + ")";
        return "";
    }
    // More than three candidates are too many for a useful hint, so the error then stands without
    // one.
    if (closest.size() > 3)
        return "";
    std::string text = " (did you mean " + closest[0];
    // Joins with commas and a last "or": "--a, --b or --c".
    for (size_t i = 1; i < closest.size(); ++i)
        text += (i + 1 == closest.size() ? " or " : ", ") + closest[i];
    return text + "?)";
}

}  // namespace

// Returns the first command in table order within two edits, not the closest one, so the order of
// commandTable decides between two near names. "convrt" is one edit from "convert".
std::string CommandSuggestion(const std::string &typed)
{
    for (unsigned i = 0; i < commandCount; ++i)
        if (Distance(typed, commandTable[i].name) <= 2)
            return std::string(" (did you mean ") + commandTable[i].name + "?)";
    return "";
}

// The callback keeps the pointer, so the string must outlive the parse. It dereferences value
// unchecked and therefore suits only options that always have one. When an option is repeated, the
// last value stays.
OptionTake StoreText(std::string *into)
{
    return [into](const std::string &name, const std::string *value) -> std::string {
        if (value->empty())
            return name + " needs a value";
        *into = *value;
        return "";
    };
}

// Ignores the value and cannot fail; the flag must outlive the parse, as with StoreText.
OptionTake SetFlag(bool *into)
{
    return [into](const std::string &, const std::string *) -> std::string {
        *into = true;
        return "";
    };
}

namespace {

// The state of one ParseCommandLine call. Help and version are only noted here and answered after
// the loop.
struct Parser {
    const char *command;
    unsigned bit;
    const std::vector<OptionSpec> &specs;
    SharedOptions *shared;
    // A set, so a repeated option counts once, and the conflict check walks it in the order of
    // OptionId.
    std::set<OptionId> given;
    bool version = false;
    bool help = false;

    // One option with its value (null for none); "" or the usage error.
    std::string Take(const OptionInfo &option, const std::string &name, const std::string *value)
    {
        given.insert(option.id);
        // The global options are handled here and need no OptionSpec; every other one goes to the
        // command's callback.
        switch (option.id) {
        case OptionId::Help: help = true; return "";
        case OptionId::Version: version = true; return "";
        case OptionId::Quiet: shared->quiet = true; return "";
        case OptionId::Module:
            if (value->empty())
                return "--module needs a path";
            shared->modulePath = *value;
            return "";
        default: break;
        }
        // An option that the table gives to a command but that is not bound in specs falls through
        // to the "unknown option" error, so a new table entry needs its spec too.
        for (const OptionSpec &spec : specs)
            if (spec.id == option.id)
                return spec.take(name, value);
        return "unknown option '" + name + "'";
    }

    // "--page needs a page number": what the option's argument is, in words.
    std::string Needs(const OptionInfo &option, const std::string &name)
    {
        // Looked up by the argument's placeholder in the table, so an option whose placeholder is
        // "PAGE" needs "a page number". Call this only for an option with an argument, as strcmp
        // cannot take the null of a switch.
        static const char *const words[][2] = {
            {"PATH", "a path"}, {"DIR", "a directory"}, {"FILE", "a file"}, {"OUT", "a file"},
            {"LIST", "a file"}, {"N", "a number"}, {"PAGE", "a page number"},
        };
        for (const auto &word : words)
            if (std::strcmp(option.argument, word[0]) == 0)
                return name + " needs " + word[1];
        if (option.completes == Completes::Values)
            return name + " needs one of " + option.values;
        return name + " needs a value (" + option.argument + ")";
    }
};

}  // namespace

CommandEnd ParseCommandLine(const char *command, int argc, char **argv,
                            const std::vector<OptionSpec> &specs, SharedOptions *shared,
                            ParsedCommandLine *parsed, bool untilOperand, int *next)
{
    Parser parser{command, CommandBit(command), specs, shared, {}};
    bool onlyOperands = false;
    int i = 1;
    std::string error;
    // Stops at the first error or at help, whichever comes first: "--bogus --help" reports the
    // unknown option, while "--help --bogus" prints the help.
    for (; i < argc && error.empty() && !parser.help; ++i) {
        const char *argument = argv[i];
        if (onlyOperands || argument[0] != '-' || argument[1] == '\0') {
            // Leaving by break skips the ++i, so i still points at the operand when it is stored
            // in *next.
            if (untilOperand)
                break;
            parsed->files.push_back(argument);
            continue;
        }
        if (std::strcmp(argument, "--") == 0) {
            onlyOperands = true;
            continue;
        }
        if (argument[1] == '-') {
            // Splits at the first '=' only: "--to=a=b" is the name "--to" with the value "a=b".
            // "--to=" gives an empty value, which is not a missing one; the callback judges it.
            const char *equals = std::strchr(argument, '=');
            std::string name(argument, equals ? (size_t)(equals - argument) : std::strlen(argument));
            const OptionInfo *option = FindLong(parser.bit, name.data(), (unsigned)name.size());
            if (!option) {
                error = "unknown option '" + name + "'" + Suggestion(parser.bit, name);
                break;
            }
            std::string value = equals ? equals + 1 : "";
            const std::string *given = equals ? &value : nullptr;
            if (option->value == OptionValue::None && equals) {
                error = name + " takes no value";
            } else if (option->value == OptionValue::Required && !equals) {
                // The next argument is taken whatever it looks like, even when it starts with '-'.
                if (i + 1 >= argc)
                    error = parser.Needs(*option, name);
                else
                    value = argv[++i], given = &value;
            } else if (option->value == OptionValue::OptionalNumber && !equals && i + 1 < argc &&
                       IsNumber(argv[i + 1])) {
                // Without a number next, given stays null and the callback picks its default. A
                // value after '=' skips the IsNumber test and reaches the callback as typed.
                value = argv[++i], given = &value;
            }
            // The value lives only for this turn of the loop, so a callback must copy what it
            // keeps.
            if (error.empty())
                error = parser.Take(*option, name, given);
            continue;
        }
        // Short options, bundled: each a switch until one that takes the rest as its value.
        for (const char *p = argument + 1; *p && error.empty() && !parser.help; ++p) {
            std::string name = std::string("-") + *p;
            const OptionInfo *option = FindShort(parser.bit, *p);
            if (!option) {
                error = "unknown option '" + name + "'";
                break;
            }
            if (option->value == OptionValue::None) {
                error = parser.Take(*option, name, nullptr);
                continue;
            }
            // In "-j4" p stands on 'j' and the value is "4". Whatever follows the letter belongs
            // to the value, so no further switch can come after it in the bundle.
            std::string value = p + 1;
            if (value.empty()) {
                if (i + 1 >= argc) {
                    error = parser.Needs(*option, name);
                    break;
                }
                value = argv[++i];
            }
            error = parser.Take(*option, name, &value);
            break;
        }
    }
    // Help can only be set while there is no error. Answering it first also puts it ahead of the
    // conflict check and --version.
    if (parser.help) {
        PrintHelp(command);
        return exitSuccess;
    }
    if (!error.empty())
        return UsageError(command, error);
    // Checked after the whole line is read, so the order in which two conflicting options were
    // typed does not matter.
    for (OptionId id : parser.given) {
        const OptionInfo &option = OptionById(id);
        // A pair that names each other is told once.
        if (option.conflicts != OptionId::None && parser.given.count(option.conflicts) &&
            (OptionById(option.conflicts).conflicts != id || id < option.conflicts))
            return UsageError(command, std::string(option.longName) + " and " +
                                           OptionById(option.conflicts).longName +
                                           ": choose one");
    }
    // Answered only now so that a --module given after --version has already reached shared.
    if (parser.version)
        return PrintVersions(*shared);
    // When no operand stopped the loop, this is argc.
    if (next)
        *next = i;
    return std::nullopt;
}
