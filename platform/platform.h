// The one platform header of the module: the real Win32 API on Windows,
// our own small POSIX layer with the same names everywhere else.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include "posix/win32.h"
#endif
