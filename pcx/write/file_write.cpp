// The write driver: header, palette, lines, and on success the layout of the new
// file recorded in the host's FileData block.
#include "module/report.h"
#include "pcx/write/write.h"

namespace {

// Everything that the steps before the resize learn about the written file.
struct WrittenLayout {
    SHORT palettePos;
    SHORT pcxType;
};

// The fields that describe the written file; every other field stays the host's.
void RecordLayout(FileData *fileData, const PcxHeader *header, const WrittenLayout &written)
{
    fileData->readable = 1;
    fileData->field576 = 0;
    fileData->field580 = 2;
    fileData->field616 = 0;
    fileData->field648 = 0;
    fileData->field652 = 0;
    fileData->field684 = 18;
    fileData->formatTag[0] = 'P';
    fileData->formatTag[1] = 'C';
    fileData->formatTag[2] = 'X';
    fileData->formatTag[3] = 'F';
    fileData->field734 = 400;

    PcxLayout &layout = fileData->layout;
    layout.version = header->version;
    layout.bytesPerLine = header->bytesPerLine;
    layout.palettePos = written.palettePos;
    layout.dataOffset = pcxDataOffset;
    layout.paletteCount = (WORD)writePaletteCount;
    layout.planes = header->planes;
    layout.pcxType = written.pcxType;
    layout.bitsPerPlane = header->bitsPerPlane;
}

// A seek that does not arrive would put the palette or the lines in the wrong place and
// still report a complete file, so its result is checked. 1, or 0 after a report.
INT SeekTo(HFILE file, LONG offset)
{
    if (_llseek(file, offset, FILE_BEGIN) != offset) {
        ReportFailure(errWriteSeek);
        return 0;
    }
    return 1;
}

// Header, palettes and lines; 1, 0 (reported, or the host's 0) or -1 (stop).
INT WriteFile(HFILE file, const FileData *fileData, PcxHeader *header, DWORD_PTR hostArg,
              WriteLineCallback callback, WrittenLayout *written)
{
    HPALETTE palette = (HPALETTE)(UINT_PTR)fileData->palette;

    if (!WritePcxHeader(file, fileData, header))
        return 0;

    written->palettePos = palettePosNone;
    if (writePaletteCount != 0 && writePaletteCount != endPaletteEntries) {
        written->palettePos = palettePosHeader;
        if (!SeekTo(file, headerPaletteOffset))
            return 0;
        if (!WritePalette(file, palette))
            return 0;
    }

    if (!SeekTo(file, pcxDataOffset))
        return 0;
    INT result = WriteImageLines(file, fileData->dataType, fileData->width, header, hostArg,
                                 callback);
    if (result == 0 || result == -1)
        return result;

    if (writePaletteCount == endPaletteEntries) {
        written->palettePos = palettePosEnd;
        result = WritePalette(file, palette);
    }
    written->pcxType = (SHORT)(fileData->dataType == HiColor16 ? TrueColor24 : fileData->dataType);
    return result;
}

}  // namespace

INT WINAPI qfPcxFileWrite(HFILE file, HGLOBAL fileDataHandle, DWORD_PTR hostArg,
                          WriteLineCallback callback)
{
    PcxHeader header;
    WrittenLayout written = {palettePosNone, 0};

    FileData *fileData = (FileData *)GlobalLock(fileDataHandle);
    if (!fileData) {
        ReportFailure(errFileDataResize);
        return 0;
    }
    INT result = WriteFile(file, fileData, &header, hostArg, callback, &written);
    GlobalUnlock(fileDataHandle);
    if (result != 1)
        return result;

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
    RecordLayout(fileData, &header, written);
    GlobalUnlock(resized);
    return 1;
}
