// Q32MISC, the support library that the module imports by ordinal:
// MiscReportError @44, MiscFillBytes @22, MiscConvertHiColor @30, MiscInitDialog @20.
// MiscSetReportSink is the hosts' own call (by name only); the module never uses it.
#pragma once

#include "platform/platform.h"

#ifdef _WIN32
#ifdef Q32MISC_BUILD
// q32misc.def exports the plain names at their ordinals; dllexport would add the
// stdcall-decorated names as well.
#define Q32MISC_API extern "C"
#else
#define Q32MISC_API extern "C" __declspec(dllimport)
#endif
#else
#define Q32MISC_API extern "C" __attribute__((visibility("default")))
#endif

// Presents or records one failure; text is the message, valid during the call only.
Q32MISC_API void WINAPI MiscReportError(INT areaCode, INT routineCode, INT siteCode, INT messageId,
                                         LPCSTR text);
// Repeats the pattern over count bytes from dest (the module always passes length 1).
Q32MISC_API void WINAPI MiscFillBytes(LPVOID dest, LPCVOID pattern, INT patternLength, INT count);
// Expands count HiColor16 pixels (RGB 5-6-5, little-endian) to 3-byte pixels,
// red, green, blue, each component widened to 8 bits by bit replication.
Q32MISC_API void WINAPI MiscConvertHiColor(LPVOID dest, LPCVOID source, INT count);
// Called when a dialog of the module initialises; does nothing to the window.
Q32MISC_API void WINAPI MiscInitDialog(HWND dialog, INT flag);

// The host's receiver of reports. Without one, each report is one UTF-8 line on stderr.
typedef void(WINAPI *MiscReportSink)(void *context, INT areaCode, INT routineCode, INT siteCode,
                                     INT messageId, LPCSTR text);
Q32MISC_API void WINAPI MiscSetReportSink(MiscReportSink sink, void *context);
