// PLACEHOLDER until identification lands: turns every file down safely.
#include "module/exports.h"

INT_PTR WINAPI qfPcxGetFileData(HFILE, DWORD, DWORD, DWORD)
{
    return 0;
}
