// Which module file the tool loads, and loading it.
#pragma once

#include <string>

#include "host/host.h"
#include "tools/q32pcx/cli/commands.h"

// The module file the tool loads, as an absolute path: --module PATH, else
// $Q32PCX_MODULE (a relative path, a bare name too, from the working directory), else
// Q32PCX.FIO beside the tool, else where `make install` puts it (PREFIX/lib/q32pcx/ for
// a tool in PREFIX/bin/).
std::string ToolModulePath(const SharedOptions &options);
// Loads the module of the options (ToolModulePath) and starts collecting its reports;
// prints why on stderr and returns false when it cannot.
bool LoadToolModule(const SharedOptions &options, PcxModule *module);
