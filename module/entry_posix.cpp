// Load and unload of the module file on POSIX: register the resources with the
// platform layer and run the attach handler, as the Win32 runtime would.
#include "module/globals.h"
#include "resources/resources.h"

namespace {

__attribute__((constructor)) void ModuleLoad()
{
    ModuleAttach(PlatformRegisterModule(&q32Resources), DLL_PROCESS_ATTACH);
}

__attribute__((destructor)) void ModuleUnload()
{
    ModuleAttach(moduleInstance, DLL_PROCESS_DETACH);
    PlatformUnregisterModule(moduleInstance);
}

}  // namespace
