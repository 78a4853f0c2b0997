// The write driver: header, palette, lines, and on success the layout of the new
// file recorded in the host's FileData block.
#include "module/report.h"
#include "pcx/write/write.h"

namespace {

// The fields that describe the written file; every other field stays the host's.
void RecordLayout(FileData *fileData, const WritePlan &plan)
{
    StorePcxFileFields(fileData);

    const PcxHeader &header = plan.header;
    PcxLayout &layout = fileData->layout;
    layout.version = header.version;
    layout.bytesPerLine = header.bytesPerLine;
    layout.palettePos = plan.palettePos;
    layout.dataOffset = pcxDataOffset;
    layout.paletteCount = (WORD)plan.paletteCount;
    layout.planes = header.planes;
    layout.pcxType = (SHORT)(fileData->dataType == HiColor16 ? TrueColor24 : fileData->dataType);
    layout.bitsPerPlane = header.bitsPerPlane;
}

// A seek that does not arrive would put the palette or the lines in the wrong place and
// still report a complete file, so its result is checked. False after a report.
bool SeekTo(HFILE file, LONG offset)
{
    if (_llseek(file, offset, FILE_BEGIN) != offset) {
        ReportFailure(errWriteSeek);
        return false;
    }
    return true;
}

// Header, palettes and lines.
WriteOutcome WritePcxFile(HFILE file, const FileData *fileData, WritePlan *plan,
                          DWORD_PTR hostArg, WriteLineCallback callback)
{
    HPALETTE palette = (HPALETTE)(UINT_PTR)fileData->palette;

    if (!WritePcxHeader(file, fileData, plan))
        return WriteOutcome::failed;

    if (plan->palettePos == palettePosHeader &&
        (!SeekTo(file, headerPaletteOffset) || !WritePalette(file, palette, *plan)))
        return WriteOutcome::failed;

    if (!SeekTo(file, pcxDataOffset))
        return WriteOutcome::failed;
    WriteOutcome outcome =
        WriteImageLines(file, fileData->dataType, fileData->width, &plan->header, hostArg, callback);
    if (outcome != WriteOutcome::done)
        return outcome;

    if (plan->palettePos == palettePosEnd && !WritePalette(file, palette, *plan))
        return WriteOutcome::failed;
    return WriteOutcome::done;
}

}  // namespace

INT WINAPI qfPcxFileWrite(HFILE file, HGLOBAL fileDataHandle, DWORD_PTR hostArg,
                          WriteLineCallback callback)
{
    WritePlan plan;

    FileData *fileData = (FileData *)GlobalLock(fileDataHandle);
    if (!fileData) {
        ReportFailure(errFileDataResize);
        return 0;
    }
    WriteOutcome outcome = WritePcxFile(file, fileData, &plan, hostArg, callback);
    GlobalUnlock(fileDataHandle);
    if (outcome == WriteOutcome::stopped)
        return -1;
    if (outcome == WriteOutcome::failed)
        return 0;

    HGLOBAL resized = GlobalReAlloc(fileDataHandle, sizeof(FileData), GMEM_MOVEABLE);
    if (!resized) {
        ReportFailure(errFileDataResize);
        return 0;
    }
    fileData = (FileData *)GlobalLock(resized);
    if (!fileData) {
        ReportFailure(errFileDataResize);
        return 0;
    }
    RecordLayout(fileData, plan);
    GlobalUnlock(resized);
    return 1;
}
