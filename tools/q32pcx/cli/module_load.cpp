#include "tools/q32pcx/cli/module_load.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include "host/long_path.h"
#endif

#include "tools/q32pcx/files/path_name.h"

namespace {

bool Exists(const std::string &path)
{
#ifdef _WIN32
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    return LongAccess(path.c_str(), F_OK) == 0;
#endif
}

}  // namespace

std::string ToolModulePath(const SharedOptions &options)
{
    if (!options.modulePath.empty())
        return options.modulePath;
    if (const char *fromEnvironment = std::getenv("Q32PCX_MODULE"); fromEnvironment && *fromEnvironment)
        return fromEnvironment;
    std::string beside = DefaultModulePath();
    size_t name = BaseNameStart(beside);
    // The tool's folder is .../bin: the installed module is in .../lib/q32pcx.
    std::string folder = beside.substr(0, name ? name - 1 : 0);
    size_t up = BaseNameStart(folder);
    std::string installed = folder.substr(0, up) + "lib/q32pcx/" + beside.substr(name);
    return Exists(beside) || up == 0 || !Exists(installed) ? beside : installed;
}

bool LoadToolModule(const SharedOptions &options, PcxModule *module)
{
    std::string path = ToolModulePath(options);
    HostCollectReports();
    std::string error;
    if (!LoadPcxModule(path.c_str(), module, &error)) {
        std::fprintf(stderr, "q32pcx: %s\n", error.c_str());
        return false;
    }
    return true;
}
