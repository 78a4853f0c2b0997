// --help and --version, from the option table.
#pragma once

#include "tools/q32pcx/cli/commands.h"

// The help of the tool (command "") or of one command, on stdout: its usage lines, what
// it does in a paragraph, its options; the whole text is the man page's.
void PrintHelp(const char *command);
// "Usage: q32pcx convert ..." the one usage line a usage error shows, on stderr.
void PrintUsageLine(const char *command);
// The tool's version and the version resource of the module it loads; the exit code.
int PrintVersions(const SharedOptions &shared);
