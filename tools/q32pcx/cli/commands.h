// The commands of q32pcx and what they share: the shared options (the exit codes are
// failure/failure.h's).
// Each command gets its own argv, argv[0] being the command's name, and reads the rest
// with ParseCommandLine (options.h).
#pragma once

#include <string>

#include "tools/q32pcx/failure/failure.h"


// Options every command takes, also accepted before the command's name.
struct SharedOptions {
    std::string modulePath;  // --module PATH; empty: Q32PCX.FIO beside the tool
    bool quiet = false;      // --quiet: no progress, no notes; errors still go to stderr
};

// The options given before the command; each command starts from a copy.
SharedOptions &ToolDefaults();

int RunInfo(int argc, char **argv);
int RunShow(int argc, char **argv);
int RunConvert(int argc, char **argv);
int RunPalette(int argc, char **argv);
int RunView(int argc, char **argv);
