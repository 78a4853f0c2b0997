/*
 * Fills the host's function table with the addresses of the linked functions and shares one
 * constant copy of it.
 */
#include "web/api/linked_module.h"

namespace {

PcxModule Link()
{
    PcxModule module;
    module.getFileFmtNum = &qfDLLGetFileFmtNum;
    module.dlgProcPcxInfo = &DlgProcPcxInfo;
    module.getFormatInfo = &qfPcxGetFormatInfo;
    module.getFileData = &qfPcxGetFileData;
    module.showDlgFileData = &qfPcxShowDlgFileData;
    module.fileRead = &qfPcxFileRead;
    module.fileWrite = &qfPcxFileWrite;
    module.showDlgOpenOption = &qfPcxShowDlgOpenOption;
    module.fileReadVector = &qfPcxFileReadVector;
    module.fileWriteVector = &qfPcxFileWriteVector;
    module.getOffsetTable = &qfPcxGetOffsetTable;
    module.getPreviewImage = &qfPcxGetPreviewImage;
    // Done while the table is built, so the collector is in place before a caller of LinkedModule
    // can use the table.
    HostCollectReports();
    return module;
}

}  // namespace

const PcxModule &LinkedModule()
{
    static const PcxModule module = Link();
    return module;
}
