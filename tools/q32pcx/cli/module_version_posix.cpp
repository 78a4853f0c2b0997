// The loaded module's version natively: the version resource the module registered
// with the platform layer.
#include "tools/q32pcx/cli/module_version.h"

#include "platform/posix/hooks.h"

bool ModuleFileVersion(const PcxModule &module, const std::string &, unsigned parts[4])
{
    WORD version[4];
    if (!PlatformModuleFileVersion((const void *)module.getFormatInfo, version))
        return false;
    for (int i = 0; i < 4; ++i)
        parts[i] = version[i];
    return true;
}
