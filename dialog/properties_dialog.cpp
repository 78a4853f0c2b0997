// PLACEHOLDER until the properties dialog lands: shows nothing.
#include "module/exports.h"

INT_PTR WINAPI qfPcxShowDlgFileData(DWORD_PTR, HWND, HGLOBAL, DWORD, BOOL, BOOL)
{
    return 0;
}

INT_PTR WINAPI DlgProcPcxInfo(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}
