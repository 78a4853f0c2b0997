// PLACEHOLDER until the write driver lands: writes nothing.
#include "module/exports.h"

INT WINAPI qfPcxFileWrite(HFILE, HGLOBAL, DWORD_PTR, WriteLineCallback)
{
    return 0;
}
