// q32pcx: inspects and converts PCX files through the Q32PCX.FIO module, loaded at
// run time and driven only through its exports, as the Windows host drives it.
#include <cstdio>
#include <cstring>

#include "tools/q32pcx/cli/commands.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/usage.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct Command {
    const char *name;
    int (*run)(int argc, char **argv);
};

const Command commands[] = {
    {"info", &RunInfo},
    {"show", &RunShow},
    {"convert", &RunConvert},
    {"view", &RunView},
};

}  // namespace

int main(int argc, char **argv)
{
#ifdef _WIN32
    // The module's French texts are printed as UTF-8, as in the native lane.
    SetConsoleOutputCP(CP_UTF8);
#endif
    ParsedCommandLine line;
    int index = 1;
    int code = ParseCommandLine("", argc, argv, {}, &ToolDefaults(), &line, true, &index);
    if (code >= 0)
        return code;
    if (index >= argc)
        return UsageError("", "no command given");
    for (const Command &command : commands)
        if (std::strcmp(argv[index], command.name) == 0)
            return command.run(argc - index, argv + index);
    return UsageError("", "unknown command '" + std::string(argv[index]) + "'" +
                              CommandSuggestion(argv[index]));
}
