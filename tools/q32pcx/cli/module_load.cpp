/*
 * Decides which module file to use and holds it loaded for as long as a ToolModule lives. Load
 * asks ToolModulePath for the path, starts report collection before loading, so that it is already
 * on while the module loads, and remembers whether loading worked. The destructor unloads only
 * after a successful Load, so a failed one needs no clean-up by the caller.
 */
#include "tools/q32pcx/cli/module_load.h"

#include <cstdio>
#include <cstdlib>

#include "tools/q32pcx/cli/module_load_platform.h"
#include "tools/q32pcx/files/path_name.h"

std::string ToolModulePath(const SharedOptions &options)
{
    if (!options.modulePath.empty())
        return AbsoluteModulePath(options.modulePath);
    if (const char *fromEnvironment = std::getenv("Q32PCX_MODULE"); fromEnvironment && *fromEnvironment)
        return AbsoluteModulePath(fromEnvironment);
    std::string beside = DefaultModulePath();
    size_t name = BaseNameStart(beside);
    // The tool's folder is .../bin: the installed module is in .../lib/q32pcx.
    std::string folder = beside.substr(0, name ? name - 1 : 0);
    size_t up = BaseNameStart(folder);
    // For /usr/bin/Q32PCX.FIO the folder is /usr/bin and up is 5, which gives
    // /usr/lib/q32pcx/Q32PCX.FIO. The folder's last name is not compared with bin. When neither
    // file exists the path beside the tool is returned, so a load error concerns that one.
    std::string installed = folder.substr(0, up) + "lib/q32pcx/" + beside.substr(name);
    return ModuleFileExists(beside) || up == 0 || !ModuleFileExists(installed) ? beside : installed;
}

ToolModule::~ToolModule()
{
    if (loaded_)
        UnloadPcxModule(&module_);
}

bool ToolModule::Load(const SharedOptions &options)
{
    std::string path = ToolModulePath(options);
    HostCollectReports();
    std::string error;
    loaded_ = LoadPcxModule(path.c_str(), &module_, &error);
    if (!loaded_)
        std::fprintf(stderr, "q32pcx: %s\n", error.c_str());
    return loaded_;
}
