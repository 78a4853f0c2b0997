#include "host/host.h"
#include "tools/q32pcx/files/scratch_directory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tools/q32pcx/files/output_file.h"

bool CreateScratchDirectory(std::string *path, std::string *error)
{
#ifdef _WIN32
    // The user's own temporary directory; a name no other process has made.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "q32pcx-%lu-%lu-%u", (unsigned long)GetCurrentProcessId(),
                      (unsigned long)GetTickCount(), attempt);
        std::string candidate = HostTemporaryDirectory() + name;
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            *path = candidate + "\\";
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    *error = "cannot make a scratch directory in " + HostTemporaryDirectory();
    return false;
#else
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
#endif
}

void RemoveScratchDirectory(const std::string &path, const std::vector<std::string> &names)
{
    for (const std::string &name : names)
        std::remove((path + name).c_str());
    std::string directory = path.substr(0, path.size() - 1);
#ifdef _WIN32
    RemoveDirectoryA(directory.c_str());
#else
    rmdir(directory.c_str());
#endif
}
