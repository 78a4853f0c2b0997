// q32pcx: inspects and converts PCX files through the Q32PCX.FIO module, loaded at
// run time and driven only through its exports, as the Windows host drives it.
#include <cstdio>
#include <cstring>

#include "tools/q32pcx/cli/commands.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/process_setup.h"
#include "tools/q32pcx/cli/usage.h"
#include "tools/q32pcx/files/standard_streams.h"

namespace {

struct Command {
    const char *name;
    int (*run)(int argc, char **argv);
};

const Command commands[] = {
    {"info", &RunInfo},
    {"show", &RunShow},
    {"convert", &RunConvert},
    {"palette", &RunPalette},
    {"view", &RunView},
};

// The command line's command, run; its exit status.
int Run(int argc, char **argv)
{
    ParsedCommandLine line;
    int index = 1;
    if (CommandEnd end = ParseCommandLine("", argc, argv, {}, &ToolDefaults(), &line, true, &index))
        return *end;
    if (index >= argc)
        return UsageError("", "no command given");
    for (const Command &command : commands)
        if (std::strcmp(argv[index], command.name) == 0)
            return command.run(argc - index, argv + index);
    return UsageError("", "unknown command '" + std::string(argv[index]) + "'" +
                              CommandSuggestion(argv[index]));
}

}  // namespace

int main(int argc, char **argv)
{
    GuardStandardStreams();
    SetUpProcess();
    return FinishStandardStreams(Run(argc, argv));
}
