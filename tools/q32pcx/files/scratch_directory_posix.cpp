// Scratch directories natively: mkdtemp's, mode 0700.
#include "host/host.h"
#include "tools/q32pcx/files/scratch_directory.h"
#include "tools/q32pcx/files/scratch_directory_platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

bool CreateScratchDirectory(std::string *path, std::string *error)
{
    std::string pattern = HostTemporaryDirectory() + "q32pcx-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {  // mode 0700
        *error = "cannot make a scratch directory in " + HostTemporaryDirectory() + ": " +
                 std::strerror(errno);
        return false;
    }
    *path = std::string(name.data()) + "/";
    return true;
}

void RemoveEmptyDirectory(const std::string &directory)
{
    rmdir(directory.c_str());
}
