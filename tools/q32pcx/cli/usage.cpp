/*
 * Holds the one shared set of default options that commands copy and start from, and reports
 * misuse on stderr.
 */
#include "tools/q32pcx/cli/usage.h"

#include <cstdio>

#include "tools/q32pcx/cli/help.h"

SharedOptions &ToolDefaults()
{
    // One object for the whole run, so a change made through the returned reference reaches later
    // callers.
    static SharedOptions defaults;
    return defaults;
}

int UsageError(const char *command, const std::string &message)
{
    if (command && *command) {
        std::fprintf(stderr, "q32pcx %s: %s\n", command, message.c_str());
        PrintUsageLine(command);
        std::fprintf(stderr, "Try 'q32pcx %s --help'.\n", command);
    } else {
        std::fprintf(stderr, "q32pcx: %s\n", message.c_str());
        PrintUsageLine("");
        std::fprintf(stderr, "Try 'q32pcx --help'.\n");
    }
    return exitUsage;
}
