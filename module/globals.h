// Module-global state. Every value but readLineArray is written once by the attach handler
// and only read afterwards; the state of one read or write lives in that call's context.
#pragma once

#include "platform/platform.h"

// Reports and resources name this module; the host gives it at attach.
extern HINSTANCE moduleInstance;
// Loaded at attach, so that a missing text and a lack of memory can still be reported.
extern char textNoString[50];
extern char textGlobalMemory[50];
extern char textLocalMemory[50];
// FormatInfo's short name, loaded once for every block the host asks for.
extern char shortName[4];
// The screen a written header names (hScreenSize, vScreenSize), measured once at attach.
extern INT screenWidth;
extern INT screenHeight;
// The array whose address the read callback receives: module memory, so that the host's
// pointer to it stays valid from one line to the next and after the read.
extern LPVOID readLineArray[1];

// The attach handler: process attach sets the globals; every other reason changes nothing.
BOOL ModuleAttach(HINSTANCE instance, DWORD reason);
