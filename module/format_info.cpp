// The module-level entry points: the number of formats and the FormatInfo block.
#include "module/exports.h"
#include "module/filedata.h"
#include "module/globals.h"
#include "module/report.h"

INT WINAPI qfDLLGetFileFmtNum(void)
{
    return 1;
}

HGLOBAL WINAPI qfPcxGetFormatInfo(void)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FormatInfo));
    if (!block) {
        ReportFailure(errFormatInfoAlloc);
        return 0;
    }
    FormatInfo *info = (FormatInfo *)GlobalLock(block);
    if (!info) {
        // A block that cannot be used is as good as none.
        GlobalFree(block);
        ReportFailure(errFormatInfoAlloc);
        return 0;
    }
    info->caps1 = 0x002F;
    info->caps2 = 0x002F;
    info->word4[0] = 0;
    info->word4[1] = 0;
    info->word4[2] = 0;
    info->word4[4] = 0;
    info->word4[5] = 0;
    info->word80 = 1;
    info->word84 = 0;
    info->word88 = 0;
    lstrcpyA(info->shortName, shortName);
    LoadStringA(moduleInstance, strLongName, info->longName, sizeof info->longName);
    GlobalUnlock(block);
    return block;
}
