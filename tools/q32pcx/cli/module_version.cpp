// The loaded module's version: on Windows its version resource read as any file's; on
// POSIX the same resource, registered with the platform layer by the module.
#include "tools/q32pcx/cli/module_version.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/hooks.h"
#endif

std::string ModuleVersion(const PcxModule &module, const std::string &path)
{
    unsigned parts[4] = {};
#ifdef _WIN32
    (void)module;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0)
        return "";
    std::vector<char> block(size);
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\", (LPVOID *)&fixed, &length) || !fixed ||
        length < sizeof *fixed)
        return "";
    parts[0] = HIWORD(fixed->dwFileVersionMS), parts[1] = LOWORD(fixed->dwFileVersionMS);
    parts[2] = HIWORD(fixed->dwFileVersionLS), parts[3] = LOWORD(fixed->dwFileVersionLS);
#else
    (void)path;
    WORD version[4];
    if (!PlatformModuleFileVersion((const void *)module.getFormatInfo, version))
        return "";
    for (int i = 0; i < 4; ++i)
        parts[i] = version[i];
#endif
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}
