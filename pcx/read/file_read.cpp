// qfPcxFileRead: reads the pixels of a file that qfPcxGetFileData described, line by line,
// into the host's callback. A read that fails or that the host stops (result 0 or less) takes
// the palette away from the host's block: it is deleted and the field cleared.
#include "module/report.h"
#include "pcx/read/read.h"

INT WINAPI qfPcxFileRead(HFILE file, DWORD, HGLOBAL fileDataHandle, DWORD_PTR hostArg,
                         ReadLineCallback callback, DWORD)
{
    FileData *fileData = (FileData *)GlobalLock(fileDataHandle);
    if (fileData == nullptr) {
        // The host's block cannot be had: memory, as far as the read can tell.
        ReportFailure(errReadBufferAlloc);
        return 0;
    }

    INT result = ReadImageLines(file, fileData, &fileData->layout, hostArg, callback);
    if (result <= 0 && fileData->palette != 0) {
        DeleteObject((HGDIOBJ)(UINT_PTR)fileData->palette);
        fileData->palette = 0;
    }

    GlobalUnlock(fileDataHandle);
    return result;
}
