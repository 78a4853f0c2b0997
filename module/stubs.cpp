// Entry points of the host's protocol that this format does not offer.
#include "module/exports.h"

INT WINAPI qfPcxShowDlgOpenOption(DWORD, DWORD, DWORD, DWORD, DWORD)
{
    return 0;
}

INT WINAPI qfPcxFileReadVector(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD)
{
    return 0;
}

#ifndef _WIN32
// On Win32 both names are one routine through the .def file; here a second symbol
// at the same address does the same.
extern "C" __attribute__((visibility("default"), alias("qfPcxShowDlgOpenOption"))) INT
qfPcxFileWriteVector(DWORD, DWORD, DWORD, DWORD, DWORD);
#endif

INT WINAPI qfPcxGetOffsetTable(DWORD, DWORD)
{
    return 0;
}

INT WINAPI qfPcxGetPreviewImage(DWORD, DWORD)
{
    return -1;
}
