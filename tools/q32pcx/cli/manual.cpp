// The man page and the README's option list, from the option table and the commands'
// descriptions.
#include "tools/q32pcx/cli/manual.h"

#include <cstring>

#include "tools/q32pcx/cli/command_texts.h"
#include "tools/q32pcx/cli/option_table.h"

namespace {

// Text for roff: backslashes and dashes escaped, a line that would start a request kept.
std::string Roff(const std::string &text)
{
    std::string out;
    // Starts true because a caller may put the text at the start of a line; after a macro such as
    // .B the extra escape prints nothing.
    bool lineStart = true;
    for (char c : text) {
        // roff takes a line beginning with a dot or an apostrophe as a request and would not print
        // it; \& has no width and hides that first character.
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        // Working character by character keeps the added backslashes from being escaped again. A
        // plain dash may be set as a hyphen, so --to becomes \-\-to and can be copied from the
        // page as typed.
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

// Paragraphs (separated by an empty line) as roff paragraphs.
std::string RoffParagraphs(const std::string &text)
{
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\n\n", start);
        // The + 1 keeps the first newline of the pair, so the paragraph ends its own line:
        // "a\n\nb" gives "a\n" and then "b".
        std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos
                                                                             : end - start + 1);
        // Four newlines in a row leave a piece that is a lone newline, which would make an empty
        // paragraph. The last piece may lack its newline and gets one, since the next macro must
        // start a line.
        if (!paragraph.empty() && paragraph != "\n")
            out += ".PP\n" + Roff(paragraph) + (paragraph.back() == '\n' ? "" : "\n");
        if (end == std::string::npos)
            break;
        // Steps over both newlines of the separator.
        start = end + 2;
    }
    return out;
}

// Gives the options whose commands mask has the bit, in table order. After .TP the next line is
// the tag and the following text its indented description; the full stop is added here, so help
// texts in the table end without one.
std::string RoffOptions(unsigned bit)
{
    std::string out;
    for (unsigned i = 0; i < optionCount; ++i) {
        const OptionInfo &option = optionTable[i];
        if (!(option.commands & bit))
            continue;
        out += ".TP\n.B " + Roff(OptionLabel(option)) + "\n" + Roff(OptionHelp(option)) + ".\n";
    }
    return out;
}

// Puts before and after around each line of the text, escaped for roff. The two additions are
// written as they are, so they may hold macros.
void EachLine(const char *text, std::string *out, const char *before, const char *after)
{
    for (const char *p = text; *p;) {
        const char *end = std::strchr(p, '\n');
        size_t length = end ? (size_t)(end - p) : std::strlen(p);
        *out += before + Roff(std::string(p, length)) + after;
        // Steps over the newline only when there was one, so the loop stops at the NUL, and a text
        // ending in a newline gives no extra empty line.
        p += length + (end != nullptr);
    }
}

}  // namespace

// Builds the page in the order its sections are printed. Text from the tables goes through Roff,
// but the literals here are added raw, so a new literal must escape its own backslashes and option
// dashes.
std::string ManPage()
{
    std::string out = std::string(".TH Q32PCX 1 \"\" \"q32pcx ") + toolVersion +
                      "\" \"User Commands\"\n"
                      ".SH NAME\n"
                      "q32pcx \\- inspect, convert and view PCX files\n"
                      ".SH SYNOPSIS\n"
                      ".nf\n";
    // The enclosing .nf and .fi turn line filling off, so each form of a command stays on its own
    // line.
    for (unsigned i = 0; i < commandCount; ++i)
        EachLine(commandTable[i].usage, &out, "", "\n");
    out += ".fi\n"
           ".SH DESCRIPTION\n"
           ".PP\n"
           "q32pcx inspects, converts and views PCX (PC Paintbrush) files, and DCX files of\n"
           "PCX pages, through the module Q32PCX.FIO, which it loads at run time. It also\n"
           "reads and writes PNG and PNM (PBM, PGM, PPM) files, so that a PCX file can go to\n"
           "and come from the formats other programs use. Every failure names its file, says\n"
           "what happened and what to do, and gives the module's own report for the record;\n"
           "the other files of the command line are still handled, but after a full disk, which\n"
           "ends a batch.\n"
           ".SH COMMANDS\n";
    for (unsigned i = 0; i < commandCount; ++i) {
        const CommandInfo &command = commandTable[i];
        // The usage is unfilled here as well, and each line needs its own .B, which makes only its
        // own arguments bold.
        out += ".SS " + std::string(command.name) + "\n.nf\n";
        EachLine(command.usage, &out, ".B ", "\n");
        out += ".fi\n" + RoffParagraphs(CommandDescription(command.name));
        // The command's bit picks its own options only; the global ones have a section of their
        // own below.
        out += ".PP\nOptions of " + std::string(command.name) + ":\n" + RoffOptions(command.bit);
    }
    out += ".SH GLOBAL OPTIONS\n"
           ".PP\n"
           "These go before or after the command:\n" + RoffOptions(forGlobal);
    out += ".SH EXAMPLES\n";
    for (unsigned i = 0; i < exampleCount; ++i)
        out += ".TP\n.B " + Roff(exampleTable[i].commandLine) + "\n" + Roff(exampleTable[i].says) +
               ".\n";
    out += ".SH EXIT STATUS\n"
           ".TP\n.B 0\nevery file was handled (or, with \\-\\-no\\-clobber, skipped).\n"
           ".TP\n.B 1\na file failed; the others were still handled (a full disk ends a batch: the\n"
           "inputs after it were not), and stderr says why.\n"
           ".TP\n.B 2\nthe command line is wrong (a usage error); nothing was done.\n"
           ".SH ENVIRONMENT\n"
           ".TP\n.B Q32PCX_MODULE\nthe module file to load when \\-\\-module does not name one.\n"
           ".TP\n.B TMPDIR\nwhere an input that cannot be sought in (a pipe) is copied first.\n"
           ".TP\n.B COLUMNS, LINES\nthe terminal's width and height when its window size cannot be "
           "asked.\n"
           ".TP\n.B NO_COLOR, TERM\nNO_COLOR set, or TERM=dumb: no colours or screen "
           "attributes.\n"
           ".TP\n.B COLORTERM\ntruecolor or 24bit: view draws in 24-bit colour, else in 256 "
           "colours.\n"
           ".TP\n.B KITTY_WINDOW_ID\nview draws with the kitty graphics protocol (so does "
           "TERM=xterm\\-kitty).\n"
           ".SH FILES\n"
           ".TP\n.I PREFIX/lib/q32pcx/Q32PCX.FIO\nthe module of a tool installed in PREFIX/bin "
           "(else the one beside the tool).\n"
           ".TP\n.I .NAME.q32pcx\\-RANDOM.tmp\nan output being written, renamed into place when "
           "complete.\n"
           ".SH SEE ALSO\n"
           ".BR find (1),\n.BR parallel (1),\n.BR xargs (1)\n";
    return out;
}

std::string MarkdownOptionList()
{
    std::string out;
    // Adds the options of one bit as list items. The backquotes keep brackets and dashes of a
    // label literal, but the help text is added without any escaping.
    auto list = [&out](unsigned bit) {
        // The length tells afterwards whether any option was added; show has none in the table and
        // gets the sentence about global options instead.
        size_t before = out.size();
        for (unsigned i = 0; i < optionCount; ++i)
            if (optionTable[i].commands & bit)
                out += "- `" + OptionLabel(optionTable[i]) + "`: " + OptionHelp(optionTable[i]) +
                       "\n";
        if (out.size() == before)
            out += "- the global options only\n";
    };
    out += "Global options (before or after the command):\n\n";
    list(forGlobal);
    for (unsigned i = 0; i < commandCount; ++i) {
        out += std::string("\n`") + commandTable[i].name + "`:\n\n";
        list(commandTable[i].bit);
    }
    return out;
}
