// The loaded module's version on Windows: its version resource, read as any file's.
#include "tools/q32pcx/cli/module_version.h"

#include <vector>

#include <windows.h>

bool ModuleFileVersion(const PcxModule &, const std::string &path, unsigned parts[4])
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    // A size of 0 means there is no version information to read; parts is left untouched on this
    // and the other failure.
    if (size == 0)
        return false;
    std::vector<char> block(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    // The query for the root block sets fixed to a place inside block, so the numbers must be
    // copied out while block is alive.
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", (LPVOID *)&fixed, &length) || !fixed ||
        length < sizeof *fixed)
        return false;
    // Each 32-bit half holds two parts, the higher one first: 0x00030001 gives 3 and 1.
    parts[0] = HIWORD(fixed->dwFileVersionMS), parts[1] = LOWORD(fixed->dwFileVersionMS);
    parts[2] = HIWORD(fixed->dwFileVersionLS), parts[3] = LOWORD(fixed->dwFileVersionLS);
    return true;
}
