// Scratch directories on Windows: in the user's own temporary directory, under a name no
// other process has made.
#include "host/host.h"
#include "tools/q32pcx/files/scratch_directory.h"
#include "tools/q32pcx/files/scratch_directory_platform.h"

#include <cstdio>

#include <windows.h>

bool CreateScratchDirectory(std::string *path, std::string *error)
{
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
}

void RemoveEmptyDirectory(const std::string &directory)
{
    RemoveDirectoryA(directory.c_str());
}
