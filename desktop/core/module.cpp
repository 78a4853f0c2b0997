#include "desktop/core/module.h"

#include <cstdlib>

#include "host/module_lock.h"

namespace {

PcxModule module;

#ifndef _WIN32
// Natively the module must be unloaded before the platform layer's tables are destroyed
// at exit (its detach handler frees what it holds in them); registered after the platform
// layer was set up, this runs first. (A Windows DLL keeps it: a library is not freed from
// another's detach.)
void UnloadAtExit()
{
    HostModuleCall call;
    UnloadPcxModule(&module);
}
#endif

}  // namespace

const PcxModule *DesktopModule(std::string *error)
{
    static bool tried = false;
    static std::string failure;
    if (!tried) {
        tried = true;
        if (!LoadPcxModule(DesktopModulePath(), &module, &failure))
            failure = "the PCX module cannot be loaded: " + failure;
#ifndef _WIN32
        else
            std::atexit(UnloadAtExit);
#endif
    }
    if (!module.library) {
        *error = failure;
        return nullptr;
    }
    return &module;
}
