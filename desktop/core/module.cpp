#include "desktop/core/module.h"

#include <cstdlib>

#include "host/module_lock.h"

namespace {

PcxModule module;

// Natively the module must be unloaded before the platform layer's tables are destroyed
// at exit (its detach handler frees what it holds in them); registered after the platform
// layer was set up, this runs first.
void UnloadAtExit()
{
    HostModuleCall call;
    UnloadPcxModule(&module);
}

}  // namespace

const PcxModule *DesktopModule(std::string *error)
{
    static bool tried = false;
    static std::string failure;
    if (!tried) {
        tried = true;
        if (LoadPcxModule(DesktopModulePath(), &module, &failure))
            std::atexit(UnloadAtExit);
        else
            failure = "the PCX module cannot be loaded: " + failure;
    }
    if (!module.library) {
        *error = failure;
        return nullptr;
    }
    return &module;
}
