// Palettes of indexed images: from the file, or from the built-in tables.
//
// In the file every entry is red, green, blue, one byte each, used as it is:
//   header palette   bytes 16..63 of the header, 4, 8 or 16 entries
//   256 colours      the last 769 bytes: the marker 0x0C, then 256 entries
// The platform palette is version 0x300 with one 4-byte entry (red, green, blue, flags 0)
// per colour.
#include "module/report.h"
#include "pcx/read/read.h"

namespace {

struct Rgb {
    BYTE red, green, blue;
};

// Bit 0 of the index is blue, bit 2 red; 7 is the darker grey.
const Rgb builtIn16[16] = {
    {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
    {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {128, 128, 128},
    {192, 192, 192}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

// Bit 0 of the index is red, bit 2 blue.
const Rgb builtIn8[8] = {
    {0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};

// Places the file on the entries of the palette; false after reporting why it cannot.
bool SeekToEntries(HFILE file, const PcxLayout *layout, DWORD count)
{
    if (count == endPaletteEntries) {
        // Both seeks are checked: a file shorter than the block would otherwise have its
        // marker read from wherever the position was left.
        LONG end = _llseek(file, 0, FILE_END);
        if (end < endPaletteBytes ||
            _llseek(file, -endPaletteBytes, FILE_CURRENT) != end - endPaletteBytes) {
            ReportFailure(errPaletteMarker);
            return false;
        }
        BYTE marker = 0;
        if (_lread(file, &marker, 1) != 1 || marker != endPaletteMarker) {
            ReportFailure(errPaletteMarker);
            return false;
        }
        return true;
    }
    LONG pos = layout->palettePos;  // signed 16-bit
    if (_llseek(file, pos, FILE_BEGIN) != pos) {
        ReportFailure(errPaletteEntries);
        return false;
    }
    return true;
}

// Reads the entries into the logical palette and creates it: the handle, or 0 after a report.
HPALETTE FillAndCreate(HFILE file, const PcxLayout *layout, DWORD count, BYTE *raw,
                       LOGPALETTE *logical)
{
    logical->palVersion = 0x300;
    logical->palNumEntries = (WORD)count;
    if (!SeekToEntries(file, layout, count))
        return 0;
    if (_lread(file, raw, count * 3) != count * 3) {
        ReportFailure(errPaletteEntries);
        return 0;
    }
    PALETTEENTRY *entries = logical->palPalEntry;  // count entries follow the header
    for (DWORD i = 0; i < count; ++i) {
        PALETTEENTRY &entry = entries[i];
        entry.peRed = raw[3 * i];
        entry.peGreen = raw[3 * i + 1];
        entry.peBlue = raw[3 * i + 2];
        entry.peFlags = 0;
    }
    HPALETTE palette = CreatePalette(logical);
    if (palette == 0)
        ReportFailure(errPaletteCreate);
    return palette;
}

}  // namespace

HPALETTE ReadPalette(HFILE file, const PcxLayout *layout)
{
    const DWORD count = layout->paletteCount;
    if (count == 0) {
        ReportFailure(errPaletteCountZero);
        return 0;
    }

    // Sized in full: every entry byte that is read must have its room (count x 3 can pass 16 bits).
    HGLOBAL rawBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count * 3 + 4);
    if (rawBlock == 0) {
        ReportFailure(errPaletteRawAlloc);
        return 0;
    }
    HGLOBAL logicalBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count * 4 + 10);
    if (logicalBlock == 0) {
        GlobalFree(rawBlock);
        ReportFailure(errPaletteLogAlloc);
        return 0;
    }

    HPALETTE palette = 0;
    BYTE *raw = (BYTE *)GlobalLock(rawBlock);
    LOGPALETTE *logical = (LOGPALETTE *)GlobalLock(logicalBlock);
    if (raw == nullptr)
        ReportFailure(errPaletteRawAlloc);
    else if (logical == nullptr)
        ReportFailure(errPaletteLogAlloc);
    else
        palette = FillAndCreate(file, layout, count, raw, logical);

    if (raw != nullptr)
        GlobalUnlock(rawBlock);
    if (logical != nullptr)
        GlobalUnlock(logicalBlock);
    GlobalFree(rawBlock);
    GlobalFree(logicalBlock);
    return palette;
}

HPALETTE MakeDefaultPalette(DWORD count)
{
    const Rgb *table = count == 16 ? builtIn16 : builtIn8;
    // Only as many entries as the table holds can be taken from it.
    if (count != 16 && count > 8)
        return 0;

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count * 4 + 8);
    if (block == 0)
        return 0;
    LOGPALETTE *logical = (LOGPALETTE *)GlobalLock(block);
    if (logical == nullptr) {
        GlobalFree(block);
        return 0;
    }

    logical->palVersion = 0x300;
    logical->palNumEntries = (WORD)count;
    PALETTEENTRY *entries = logical->palPalEntry;
    for (DWORD i = 0; i < count; ++i) {
        PALETTEENTRY &entry = entries[i];
        entry.peRed = table[i].red;
        entry.peGreen = table[i].green;
        entry.peBlue = table[i].blue;
        entry.peFlags = 0;
    }
    HPALETTE palette = CreatePalette(logical);

    GlobalUnlock(block);
    GlobalFree(block);
    return palette;
}
