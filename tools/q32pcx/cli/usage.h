// Usage errors of the command line, and the options given before the command.
#pragma once

#include <string>

#include "tools/q32pcx/cli/commands.h"

// Prints "q32pcx COMMAND: message", the command's usage line and a pointer to --help on
// stderr; returns exitUsage.
int UsageError(const char *command, const std::string &message);
