/*
 * Loads the module on first use and hands out the one shared copy.
 */
#include "desktop/core/module.h"

const PcxModule *DesktopModule(std::string *error)
{
    static PcxModule module;
    static bool tried = false;
    static std::string failure;
    // A failed load is not repeated; later calls get the stored reason.
    if (!tried) {
        tried = true;
        if (!LoadPcxModule(DesktopModulePath(), &module, &failure))
            failure = "the PCX module cannot be loaded: " + failure;
    }
    if (!module.library) {
        *error = failure;
        return nullptr;
    }
    return &module;
}
