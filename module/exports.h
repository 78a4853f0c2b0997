// The module's export table, declared once. Every export is extern "C" and WINAPI
// (stdcall on Win32) with 32-bit arguments; resources/q32pcx.def gives the ordinals.
#pragma once

#include "platform/platform.h"

#ifdef _WIN32
#define Q32PCX_API extern "C"
#else
#define Q32PCX_API extern "C" __attribute__((visibility("default")))
#endif

// The host's read callback: nine 32-bit arguments; > 0 asks for the next line.
typedef INT(WINAPI *ReadLineCallback)(DWORD_PTR hostArg, DWORD zero, INT lineIndex, INT width,
                                      INT one, LPVOID *lines, DWORD flags, INT minusOne,
                                      INT seven);
// The host's write callback: eight 32-bit arguments; 0 fails, -1 stops, anything else is
// the address of a pointer-sized location that holds the address of the line.
typedef INT_PTR(WINAPI *WriteLineCallback)(DWORD_PTR hostArg, DWORD zero, INT lineIndex,
                                           INT width, INT one, DWORD flags, INT minusOne,
                                           INT seven);

Q32PCX_API INT WINAPI qfDLLGetFileFmtNum(void);                                          // @2
Q32PCX_API INT_PTR WINAPI DlgProcPcxInfo(HWND dialog, UINT message, WPARAM wParam,
                                         LPARAM lParam);                                  // @3
Q32PCX_API HGLOBAL WINAPI qfPcxGetFormatInfo(void);                                      // @11
Q32PCX_API INT_PTR WINAPI qfPcxGetFileData(HFILE file, DWORD second, DWORD third,
                                           DWORD fourth);                                 // @12
Q32PCX_API INT_PTR WINAPI qfPcxShowDlgFileData(DWORD_PTR hostValue, HWND parentWindow,
                                               HGLOBAL fileData, DWORD unused,
                                               BOOL enablePrevious, BOOL enableNext);     // @14
Q32PCX_API INT WINAPI qfPcxFileRead(HFILE file, DWORD unused, HGLOBAL fileData,
                                    DWORD_PTR hostArg, ReadLineCallback callback,
                                    DWORD unused2);                                       // @16
Q32PCX_API INT WINAPI qfPcxFileWrite(HFILE file, HGLOBAL fileData, DWORD_PTR hostArg,
                                     WriteLineCallback callback);                         // @17
Q32PCX_API INT WINAPI qfPcxShowDlgOpenOption(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e);  // @18, @20
Q32PCX_API INT WINAPI qfPcxFileReadVector(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e, DWORD f,
                                          DWORD g);                                       // @19
Q32PCX_API INT WINAPI qfPcxGetOffsetTable(DWORD a, DWORD b);                             // @21
Q32PCX_API INT WINAPI qfPcxGetPreviewImage(DWORD a, DWORD b);                            // @22
#ifndef _WIN32
// On Win32 the .def file exports qfPcxShowDlgOpenOption a second time under this name.
Q32PCX_API INT WINAPI qfPcxFileWriteVector(DWORD a, DWORD b, DWORD c, DWORD d, DWORD e);
#endif
