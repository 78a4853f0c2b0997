// Module-global state written once by the attach handler and only read afterwards.
#pragma once

#include "platform/platform.h"

extern HINSTANCE moduleInstance;
extern char textNoString[50];
extern char textGlobalMemory[50];
extern char textLocalMemory[50];
extern char shortName[4];
extern INT screenWidth;
extern INT screenHeight;
extern LPVOID readLineArray[1];

// The attach handler: process attach sets the globals; every other reason changes nothing.
BOOL ModuleAttach(HINSTANCE instance, DWORD reason);
