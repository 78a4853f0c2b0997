// --help and --version of q32pcx.
#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/cli/help.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/q32pcx/cli/command_texts.h"
#include "tools/q32pcx/cli/module_load.h"
#include "tools/q32pcx/cli/module_version.h"
#include "tools/q32pcx/cli/option_table.h"

namespace {

// The column the help texts start in; a label includes its indent of two blanks.
constexpr size_t labelWidth = 24;
constexpr size_t lineWidth = 79;

// One option: its label, then its help wrapped beside it.
void PrintOption(const OptionInfo &option)
{
    std::string label = "  " + OptionLabel(option);
    std::string help = OptionHelp(option);
    std::string line = label;
    // Two blanks must part label and help: a label of 22 characters still shares the line, one of
    // 23 gets a line to itself.
    if (line.size() + 2 > labelWidth) {
        PrintOut("%s\n", line.c_str());
        line.clear();
    }
    line.resize(labelWidth, ' ');
    size_t start = 0;
    while (start < help.size()) {
        size_t room = lineWidth - labelWidth;
        // The room is 79 - 24 = 55 characters. The search starts at start + 55, one past the last
        // that fits, so a line of exactly 55 characters before a blank is not broken earlier.
        size_t end = help.size() - start <= room ? help.size() : help.rfind(' ', start + room);
        // Without a blank after start, the word is cut at the room's edge; this also keeps the
        // loop advancing.
        if (end == std::string::npos || end <= start)
            end = std::min(help.size(), start + room);
        PrintOut("%s%s\n", line.c_str(), help.substr(start, end - start).c_str());
        line.assign(labelWidth, ' ');
        // Drops the one blank the line was broken at; a word cut in two has none to drop.
        start = end + (end < help.size() && help[end] == ' ');
    }
}

// An option whose commands mask holds several bits is listed for each of those commands.
void PrintOptions(unsigned bit)
{
    for (unsigned i = 0; i < optionCount; ++i)
        if (optionTable[i].commands & bit)
            PrintOption(optionTable[i]);
}

void PrintUsageLines(const char *usage)
{
    const char *prefix = "Usage: ";
    for (const char *p = usage; *p;) {
        const char *end = std::strchr(p, '\n');
        size_t length = end ? (size_t)(end - p) : std::strlen(p);
        PrintOut("%s%.*s\n", prefix, (int)length, p);
        // Seven blanks, as wide as "Usage: ", line up the further forms under the first.
        prefix = "       ";
        // Steps over the newline if there was one; otherwise p lands on the terminator and the
        // loop ends.
        p += length + (end != nullptr);
    }
}

// The first paragraph of the command's description.
void PrintFirstParagraph(const char *name)
{
    const char *text = CommandDescription(name);
    const char *end = std::strstr(text, "\n\n");
    // The + 1 keeps the first newline of the pair, so the paragraph ends its line. A text without
    // an empty line is printed whole.
    PrintOut("%.*s", (int)(end ? end - text + 1 : std::strlen(text)), text);
}

}  // namespace

void PrintHelp(const char *command)
{
    // An empty name is not looked up; like a name FindCommand does not know, it leads to the
    // tool's general help.
    const CommandInfo *info = *command ? FindCommand(command) : nullptr;
    if (!info) {
        PrintOut("Usage: q32pcx [--module PATH] [--quiet] COMMAND [ARGS...]\n"
                    "\n"
                    "Inspects, converts and views PCX (PC Paintbrush) files through the module\n"
                    "Q32PCX.FIO, which the tool loads at run time: --module PATH, else\n"
                    "$Q32PCX_MODULE, else the one beside the tool, else PREFIX/lib/q32pcx/ for a\n"
                    "tool installed in PREFIX/bin.\n"
                    "\n"
                    "Commands:\n");
        for (unsigned i = 0; i < commandCount; ++i)
            PrintOut("  %-9s %s\n", commandTable[i].name, commandTable[i].summary);
        PrintOut("\nGlobal options (before or after the command):\n");
        PrintOptions(forGlobal);
        PrintOut("\n"
                    "Exit status: 0 success, 1 a file failed (the others are still handled),\n"
                    "2 usage error.\n"
                    "'q32pcx COMMAND --help' for a command; 'man q32pcx' for the whole manual.\n");
        return;
    }
    PrintUsageLines(info->usage);
    PrintOut("\n");
    PrintFirstParagraph(info->name);
    PrintOut("\nOptions:\n");
    PrintOptions(info->bit);
    PrintOut("\nGlobal options:\n");
    PrintOptions(forGlobal);
#ifndef Q32PCX_WITH_IMAGEQUANT
    if (info->bit == forConvert)
        PrintOut("\nThis build has no libimagequant: --colors and --palette are not available.\n");
#endif
    PrintOut("\nExit status: 0 success, 1 a file failed (the others are still handled), 2 usage\n"
                "error. The whole description: 'man q32pcx'.\n");
}

void PrintUsageLine(const char *command)
{
    const CommandInfo *info = *command ? FindCommand(command) : nullptr;
    std::fprintf(stderr, "Usage: %s\n",
                 info ? info->synopsis : "q32pcx [--module PATH] [--quiet] COMMAND [ARGS...]");
}

int PrintVersions(const SharedOptions &shared)
{
    // Printed before the module is loaded, so the tool's own version appears even when loading
    // fails.
    PrintOut("q32pcx %s\n", toolVersion);
    std::string path = ToolModulePath(shared);
    ToolModule loaded;
    if (!loaded.Load(shared))
        return exitFileFailed;
    const PcxModule &module = loaded.get();
    std::string version = ModuleVersion(module, path);
    PrintOut("module %s %s\n", path.c_str(),
                version.empty() ? "(no version resource)" : version.c_str());
    return exitSuccess;
}
