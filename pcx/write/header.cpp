// The header builder: chooses the file layout of a data type and writes the
// 128-byte header at the start of the file.
#include "module/globals.h"
#include "module/report.h"
#include "pcx/write/write.h"
#include "support/q32misc.h"

namespace {

struct WriteLayout {
    INT dataType;
    BYTE version;
    BYTE bitsPerPlane;
    BYTE planes;
    WORD paletteInfo;
    DWORD paletteCount;
};

const WriteLayout writeLayouts[] = {
    {TrueColor24, 5, 8, 3, 1, 0},
    {HiColor16, 5, 8, 3, 1, 0},
    {Indexed256, 5, 8, 1, 1, 256},
    {Gray256, 5, 8, 1, 2, 256},
    {Indexed16, 5, 1, 4, 1, 16},
    {BlackWhite, 3, 1, 1, 1, 0},
};

// An unknown type gets no layout and no palette: the line writer rejects the
// all-zero layout after line 0, and no palette count of an earlier write is used.
const WriteLayout unknownLayout = {0, 0, 0, 0, 0, 0};

const WriteLayout &LayoutOf(INT dataType)
{
    for (const WriteLayout &layout : writeLayouts)
        if (layout.dataType == dataType)
            return layout;
    return unknownLayout;
}

// Whole dots per inch from dpi x 10000, halves up; wraps in 32-bit arithmetic.
WORD DotsPerInch(INT resolution)
{
    return (WORD)((INT)((UINT)resolution + 5000u) / 10000);
}

// True when xMax, yMax and bytesPerLine can describe the image: 1 to 65536 pixels, 1 to
// 65535 lines (a height of 65536 would be read back as 0 lines: the height is taken to 16
// bits), and an 8-bit line whose even rounding fits 16 bits.
bool SizeFits(INT width, INT height, BYTE bitsPerPlane)
{
    if (width < 1 || height < 1 || width > 0x10000 || height > 0xFFFF)
        return false;
    if (bitsPerPlane == 8 && (((DWORD)width + 1) / 2) * 2 > 0xFFFF)
        return false;
    return true;
}

SHORT PalettePosOf(DWORD paletteCount)
{
    if (paletteCount == endPaletteEntries)
        return palettePosEnd;
    return paletteCount != 0 ? palettePosHeader : palettePosNone;
}

}  // namespace

bool WritePcxHeader(HFILE file, const FileData *fileData, WritePlan *plan)
{
    static const BYTE zero = 0;
    const WriteLayout &layout = LayoutOf(fileData->dataType);
    PcxHeader *header = &plan->header;

    header->version = layout.version;
    header->bitsPerPlane = layout.bitsPerPlane;
    header->planes = layout.planes;
    header->paletteInfo = layout.paletteInfo;
    plan->paletteCount = layout.paletteCount;
    plan->palettePos = PalettePosOf(layout.paletteCount);

    header->manufacturer = pcxManufacturer;
    header->encoding = 1;
    header->xMin = 0;
    header->yMin = 0;
    header->xMax = (WORD)((DWORD)fileData->width - 1);  // low 16 bits, no signed overflow
    header->yMax = (WORD)((DWORD)fileData->height - 1);
    header->hDpi = DotsPerInch(fileData->xResolution);
    header->vDpi = DotsPerInch(fileData->yResolution);
    MiscFillBytes(header->headerPalette, &zero, 1, sizeof header->headerPalette);
    header->reserved = 0;
    header->hScreenSize = (WORD)screenWidth;
    header->vScreenSize = (WORD)screenHeight;
    MiscFillBytes(header->filler, &zero, 1, sizeof header->filler);

    // From the width the header describes (xMax may have wrapped; SizeFits refuses that);
    // an unknown layout has 0 bits and so 0 bytes.
    header->bytesPerLine = (WORD)EvenBytesPerLine((DWORD)header->xMax + 1, header->bitsPerPlane);

    // Checked on the 32-bit values: the 16-bit fields above may have wrapped.
    if (!SizeFits(fileData->width, fileData->height, header->bitsPerPlane)) {
        ReportFailure(errHeaderSize);
        return false;
    }

    if (_lwrite(file, (LPCCH)header, sizeof *header) != sizeof *header) {
        ReportFailure(errHeaderWrite);
        return false;
    }
    return true;
}
