// The command line of q32pcx: one parser, driven by the option table, for the options
// before the command and for every command's own. Long options take --name, --name=VALUE
// or --name VALUE; short ones bundle (-qv) and take their value attached or apart (-j4,
// -j 4); the global options go before or after the command; "--" ends the options, and
// "-" alone is a file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/q32pcx/cli/commands.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/cli/option_table.h"

// Takes an option's value; returns "" or the usage error to print. name is the option's
// name as the user typed it; value is nullptr for a switch and an OptionalNumber given none.
using OptionTake = std::function<std::string(const std::string &name, const std::string *value)>;

// What a command does with one option of the table.
struct OptionSpec {
    OptionId id;
    OptionTake take;
};

struct ParsedCommandLine {
    std::vector<std::string> files;  // the operands, in order
};

// Reads argv[1..argc) of command ("" for the options before the command): the global
// options (--module, --quiet into *shared; --help and --version, which are answered
// here) and the command's options of the table, each bound in specs. With untilOperand
// the parse stops at the first operand (the command's name), whose index goes to *next.
// Ends the command with exitSuccess after --help or --version, exitUsage after printing
// why; else it goes on.
CommandEnd ParseCommandLine(const char *command, int argc, char **argv,
                     const std::vector<OptionSpec> &specs, SharedOptions *shared,
                     ParsedCommandLine *parsed, bool untilOperand = false, int *next = nullptr);

// An OptionTake for a string that must not be empty.
OptionTake StoreText(std::string *into);
// An OptionTake for a switch.
OptionTake SetFlag(bool *into);
// " (did you mean convert?)" for a command name near one of the tool's; "" when none is.
std::string CommandSuggestion(const std::string &typed);
