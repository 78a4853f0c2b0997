// q32pcx: inspects and converts PCX files through the Q32PCX.FIO module, loaded at
// run time and driven only through its exports, as the Windows host drives it.
#include <cstdio>
#include <cstring>

#include "tools/q32pcx/cli/commands.h"
#include "tools/q32pcx/cli/module_load.h"
#include "tools/q32pcx/cli/module_version.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/process_setup.h"
#include "tools/q32pcx/cli/usage.h"
#include "tools/q32pcx/files/standard_streams.h"

namespace {

constexpr const char *toolVersion = "1.0.0";

struct Command {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *summary;
};

const Command commands[] = {
    {"info", &RunInfo, "print the properties and the PCX layout of files"},
    {"show", &RunShow, "show the properties dialog of files, one after the other"},
    {"convert", &RunConvert, "convert between PCX, DCX, PNG and PNM files"},
    {"palette", &RunPalette, "print or save the palette of an indexed file"},
};

void PrintHelp()
{
    PrintOut("Usage: q32pcx [--module PATH] [--quiet] COMMAND [ARGS...]\n"
             "\n"
             "Inspects and converts PCX (PC Paintbrush) files through the module Q32PCX.FIO,\n"
             "which the tool loads at run time: --module PATH, else $Q32PCX_MODULE, else the\n"
             "one beside the tool, else PREFIX/lib/q32pcx/ for a tool installed in PREFIX/bin.\n"
             "\n"
             "Commands:\n");
    for (const Command &command : commands)
        PrintOut("  %-9s %s\n", command.name, command.summary);
    PrintOut("\n"
             "Options:\n"
             "  --module PATH  load this module file instead of the one beside the tool (a\n"
             "                 name alone is the file in the working directory)\n"
             "  --quiet, -q    print no progress or notes (errors still go to stderr)\n"
             "  --help, -h     show this help; 'q32pcx COMMAND --help' for a command\n"
             "  --version      show the tool's version and the module's (its version\n"
             "                 resource), with the module's path\n"
             "\n"
             "Exit status: 0 success, 1 a file failed (the others are still handled),\n"
             "2 usage error.\n");
}

// The tool's version and the version resource of the module it loads.
int PrintVersions()
{
    PrintOut("q32pcx %s\n", toolVersion);
    std::string path = ToolModulePath(ToolDefaults());
    PcxModule module;
    if (!LoadToolModule(ToolDefaults(), &module))
        return exitFileFailed;
    std::string version = ModuleVersion(module, path);
    PrintOut("module %s %s\n", path.c_str(),
             version.empty() ? "(no version resource)" : version.c_str());
    UnloadPcxModule(&module);
    return exitSuccess;
}

// The command line's command, run; its exit status.
int Run(int argc, char **argv)
{
    bool version = false;
    ParsedCommandLine line;
    int index = 1;
    int code = ParseCommandLine("", argc, argv, {{"--version", OptionValue::None, SetFlag(&version)}},
                                &ToolDefaults(), &line, true, &index);
    if (line.help) {
        PrintHelp();
        return exitSuccess;
    }
    if (code >= 0)
        return code;
    if (version)
        return PrintVersions();
    if (index >= argc) {
        std::fprintf(stderr, "q32pcx: no command given\nTry 'q32pcx --help'.\n");
        return exitUsage;
    }
    for (const Command &command : commands)
        if (std::strcmp(argv[index], command.name) == 0)
            return command.run(argc - index, argv + index);
    std::fprintf(stderr, "q32pcx: unknown command '%s'\nTry 'q32pcx --help'.\n", argv[index]);
    return exitUsage;
}

}  // namespace

int main(int argc, char **argv)
{
    GuardStandardStreams();
    SetUpProcess();
    return FinishStandardStreams(Run(argc, argv));
}
