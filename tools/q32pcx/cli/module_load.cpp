#include "tools/q32pcx/cli/module_load.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include "host/long_path.h"
#endif

#include "tools/q32pcx/files/path_name.h"

namespace {

// The path made absolute: a name without a folder is the file in the working
// directory, never one the library search path finds, and the module's path as
// printed is the whole of it.
std::string AbsolutePath(const std::string &path)
{
#ifdef _WIN32
    char absolute[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof absolute, absolute, nullptr);
    return length > 0 && length < sizeof absolute ? std::string(absolute, length) : path;
#else
    if (path.empty() || path[0] == '/')
        return path;
    std::string relative = path;
    while (relative.compare(0, 2, "./") == 0)
        relative.erase(0, relative.find_first_not_of('/', 2));
    std::vector<char> directory(4096);
    while (!getcwd(directory.data(), directory.size())) {
        if (errno != ERANGE || directory.size() > (1u << 20))
            return "./" + relative;  // still a path, not a name to look up
        directory.resize(directory.size() * 2);
    }
    std::string absolute = directory.data();
    return absolute + (absolute.back() == '/' ? "" : "/") + relative;
#endif
}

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
        return AbsolutePath(options.modulePath);
    if (const char *fromEnvironment = std::getenv("Q32PCX_MODULE"); fromEnvironment && *fromEnvironment)
        return AbsolutePath(fromEnvironment);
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
