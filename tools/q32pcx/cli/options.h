// The command line of q32pcx: one parser for the options before the command and for
// every command's own. Long options take --name, --name=VALUE or --name VALUE; short
// ones -x or -x VALUE; "--" ends the options, and "-" alone is a file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/q32pcx/cli/commands.h"

// What an option takes after its name.
enum class OptionValue {
    None,           // a switch: "--json"
    Required,       // "--to EXT", "--to=EXT"
    OptionalNumber  // "--threshold", "--threshold 90": the next argument only if a number
};

struct OptionSpec {
    // Every name of the option, space-separated: "-o --output-dir".
    const char *names;
    OptionValue value;
    // Takes the value; returns "" or the usage error to print. name is the name as the
    // user typed it; value is nullptr for a switch and an OptionalNumber given none.
    std::function<std::string(const std::string &name, const std::string *value)> take;
    // What a Required option without its value is told it needs.
    const char *needs = "a value";
};

struct ParsedCommandLine {
    std::vector<std::string> files;  // the operands, in order
    bool help = false;               // --help or -h was given
};

// Reads argv[1..argc) of command ("" for the options before the command): --help, -h,
// the shared options (--module PATH, --quiet, -q) into *shared, and specs. With
// untilOperand the parse stops at the first operand (the command's name), whose index
// goes to *next. Returns -1 to go on, else exitUsage after printing why.
int ParseCommandLine(const char *command, int argc, char **argv,
                     const std::vector<OptionSpec> &specs, SharedOptions *shared,
                     ParsedCommandLine *parsed, bool untilOperand = false, int *next = nullptr);

// An OptionSpec's take for a string that must not be empty.
std::function<std::string(const std::string &, const std::string *)> StoreText(std::string *into);
// An OptionSpec's take for a switch.
std::function<std::string(const std::string &, const std::string *)> SetFlag(bool *into);
