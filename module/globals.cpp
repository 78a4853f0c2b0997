// The attach handler and the module-global state it sets.
#include "module/globals.h"

#include "resources/ids.h"

HINSTANCE moduleInstance;
char textNoString[50];
char textGlobalMemory[50];
char textLocalMemory[50];
char shortName[4];
INT screenWidth;
INT screenHeight;
LPVOID readLineArray[1];

BOOL ModuleAttach(HINSTANCE instance, DWORD reason)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;

    moduleInstance = instance;
    // Loaded now so that running out of memory or resources can still be reported.
    LoadStringA(instance, msgNoString, textNoString, sizeof textNoString);
    LoadStringA(instance, msgGlobalMemory, textGlobalMemory, sizeof textGlobalMemory);
    LoadStringA(instance, msgLocalMemory, textLocalMemory, sizeof textLocalMemory);
    LoadStringA(instance, strShortName, shortName, sizeof shortName);

    HDC screen = GetDC(0);
    screenWidth = GetDeviceCaps(screen, HORZRES);
    screenHeight = GetDeviceCaps(screen, VERTRES);
    ReleaseDC(0, screen);

    readLineArray[0] = nullptr;
    return TRUE;
}
