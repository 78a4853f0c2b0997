// Finding the module, natively.
#include "tools/q32pcx/cli/module_load_platform.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

#include "host/long_path.h"

std::string AbsoluteModulePath(const std::string &path)
{
    if (path.empty() || path[0] == '/')
        return path;
    std::string relative = path;
    // Drops each leading ./ with any slashes after it, so .//./a becomes a and the printed path
    // stays short.
    while (relative.compare(0, 2, "./") == 0)
        relative.erase(0, relative.find_first_not_of('/', 2));
    std::vector<char> directory(4096);
    // getcwd fails with ERANGE when the buffer is too small; it is doubled until it has passed 1
    // MiB, while other errors give up at once.
    while (!getcwd(directory.data(), directory.size())) {
        if (errno != ERANGE || directory.size() > (1u << 20))
            return "./" + relative;  // still a path, not a name to look up
        directory.resize(directory.size() * 2);
    }
    std::string absolute = directory.data();
    // In the root directory the path already ends in a slash, and a second one is avoided.
    return absolute + (absolute.back() == '/' ? "" : "/") + relative;
}

bool ModuleFileExists(const std::string &path)
{
    return LongAccess(path.c_str(), F_OK) == 0;
}
