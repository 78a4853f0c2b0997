// PLACEHOLDER until the read driver lands: reads nothing.
#include "module/exports.h"

INT WINAPI qfPcxFileRead(HFILE, DWORD, HGLOBAL, DWORD_PTR, ReadLineCallback, DWORD)
{
    return 0;
}
