// Scratch directories on Windows: in the user's own temporary directory, under a name no
// other process has made. The console's control handler runs on a thread of its own, not
// in a signal: it may list the directory as any code does.
#include "host/host.h"
#include "tools/q32pcx/files/scratch_directory.h"
#include "tools/q32pcx/files/scratch_directory_platform.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

namespace {

// The directory the control handler removes, set only while `watched`; the process that
// made it (a worker, the tool started again, has a record of its own: none).
char watchedPath[MAX_PATH];
volatile LONG watched = 0;

}  // namespace

bool CreateScratchDirectory(std::string *path, FileFailure *failure)
{
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "q32pcx-%lu-%lu-%u", (unsigned long)GetCurrentProcessId(),
                      (unsigned long)GetTickCount(), attempt);
        std::string candidate = HostTemporaryDirectory() + name;
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            if (candidate.size() < sizeof watchedPath) {
                std::memcpy(watchedPath, candidate.c_str(), candidate.size() + 1);
                InterlockedExchange(&watched, 1);
            }
            *path = candidate + "\\";
            return true;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return FailOutput(failure, "cannot make a scratch directory in " + HostTemporaryDirectory());
}

void RemoveEmptyDirectory(const std::string &directory)
{
    RemoveDirectoryA(directory.c_str());
}

void ForgetScratchDirectory()
{
    InterlockedExchange(&watched, 0);
}

void RemoveScratchDirectoryFromSignal()
{
    if (InterlockedExchange(&watched, 0) == 0)
        return;
    std::string pattern = std::string(watchedPath) + "\\*";
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((std::string(watchedPath) + "\\" + entry.cFileName).c_str());
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(watchedPath);
}
