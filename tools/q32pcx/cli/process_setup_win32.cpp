// The process on Windows: where libraries come from, and the console's code page.
#include "tools/q32pcx/cli/process_setup.h"

#include <windows.h>

namespace {

// The libraries the tool and the module load come from the tool's folder, the module's
// (LoadPcxModule) and the system's, never from the working directory or PATH.
void LoadLibrariesFromKnownFolders()
{
    using SetDirectories = BOOL(WINAPI *)(DWORD);
    auto set = reinterpret_cast<SetDirectories>(
        (void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories"));
    if (set)
        set(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace

void SetUpProcess()
{
    LoadLibrariesFromKnownFolders();
    // The module's French texts are printed as UTF-8, as in the native lane.
    SetConsoleOutputCP(CP_UTF8);
}
