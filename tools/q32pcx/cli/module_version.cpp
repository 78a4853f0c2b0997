// The loaded module's version, as its four parts; each platform reads them its own way
// (module_version_posix.cpp, module_version_win32.cpp).
#include "tools/q32pcx/cli/module_version.h"

std::string ModuleVersion(const PcxModule &module, const std::string &path)
{
    unsigned parts[4] = {};
    if (!ModuleFileVersion(module, path, parts))
        return "";
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}
