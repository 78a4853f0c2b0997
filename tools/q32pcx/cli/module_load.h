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
// The module a command loads, unloaded when the command is done with it (on every way
// out of it).
class ToolModule {
public:
    ToolModule() = default;
    ~ToolModule();
    ToolModule(const ToolModule &) = delete;
    ToolModule &operator=(const ToolModule &) = delete;

    // Loads the module of the options (ToolModulePath) and starts collecting its
    // reports; prints why on stderr and returns false when it cannot.
    bool Load(const SharedOptions &options);
    const PcxModule &get() const { return module_; }

private:
    PcxModule module_;
    bool loaded_ = false;
};
