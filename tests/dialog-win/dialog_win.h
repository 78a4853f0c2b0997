// The windows-lane dialog test: the module's entry point as loaded from Q32PCX.FIO.
#pragma once

#include <windows.h>

typedef INT_PTR(WINAPI *ShowDlgFileData)(DWORD_PTR hostValue, HWND parentWindow,
                                         HGLOBAL fileData, DWORD unused, BOOL enablePrevious,
                                         BOOL enableNext);

void SetShowDialogEntry(ShowDlgFileData entry);
