// Finding the module on Windows.
#include "tools/q32pcx/cli/module_load_platform.h"

#include <windows.h>

std::string AbsoluteModulePath(const std::string &path)
{
    char absolute[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof absolute, absolute, nullptr);
    // The call returns 0 on failure and the size it needs when the buffer is too small; in both
    // cases the path is returned as it was given.
    return length > 0 && length < sizeof absolute ? std::string(absolute, length) : path;
}

bool ModuleFileExists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
