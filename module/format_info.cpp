// The module-level entry points: the number of formats and the FormatInfo block.
#include "module/exports.h"
#include "module/filedata.h"
#include "module/global_block.h"
#include "module/globals.h"

INT WINAPI qfDLLGetFileFmtNum(void)
{
    return 1;
}

HGLOBAL WINAPI qfPcxGetFormatInfo(void)
{
    GlobalBlock block(sizeof(FormatInfo), errFormatInfoAlloc);
    if (!block.ok())
        return 0;
    FormatInfo *info = block.as<FormatInfo>();  // zeroed: every field not set here is 0
    info->caps1 = 0x002F;
    info->caps2 = 0x002F;
    info->word80 = 1;
    lstrcpyA(info->shortName, shortName);
    LoadStringA(moduleInstance, strLongName, info->longName, sizeof info->longName);
    return block.Release();
}
