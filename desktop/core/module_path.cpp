// Compiled once for the build tree and once for the installed front ends, each with the
// module's absolute path of its own (Q32_DESKTOP_MODULE_PATH).
#include "desktop/core/module.h"

const char *DesktopModulePath()
{
    return Q32_DESKTOP_MODULE_PATH;
}
