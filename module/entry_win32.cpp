// The DLL entry point: the runtime's start-up calls it once the runtime is ready.
#include "module/globals.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    return ModuleAttach(instance, reason);
}
