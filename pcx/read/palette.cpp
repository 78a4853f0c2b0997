// Palettes of indexed images: from the file, or from the built-in tables.
//
// In the file every entry is red, green, blue, one byte each, used as it is:
//   header palette   bytes 16..63 of the header, 4, 8 or 16 entries
//   256 colours      the last 769 bytes: the marker 0x0C, then 256 entries
// The platform palette is version 0x300 with one 4-byte entry (red, green, blue, flags 0)
// per colour.
#include <cstddef>

#include "module/global_block.h"
#include "module/report.h"
#include "pcx/read/read.h"

namespace {

// The built-in tables: red, green, blue per entry, in index order.
// Bit 0 of the index is blue, bit 2 red; 7 is the darker grey.
const BYTE builtIn16[16][3] = {
    {0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
    {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {128, 128, 128},
    {192, 192, 192}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

// Bit 0 of the index is red, bit 2 blue.
const BYTE builtIn8[8][3] = {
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

// A logical palette of count entries: its header, the entries, and the slack.
DWORD LogicalPaletteBytes(DWORD count)
{
    return (DWORD)offsetof(LOGPALETTE, palPalEntry) + count * (DWORD)sizeof(PALETTEENTRY) +
           blockSlack;
}

// Fills logical (room for count entries) from count red, green, blue triples and creates the
// platform palette: the handle, or 0.
HPALETTE CreatePaletteFromRgb(LOGPALETTE *logical, const BYTE *rgb, DWORD count)
{
    logical->palVersion = 0x300;
    logical->palNumEntries = (WORD)count;
    PALETTEENTRY *entries = logical->palPalEntry;  // count entries follow the header
    for (DWORD i = 0; i < count; ++i) {
        PALETTEENTRY &entry = entries[i];
        entry.peRed = rgb[3 * i];
        entry.peGreen = rgb[3 * i + 1];
        entry.peBlue = rgb[3 * i + 2];
        entry.peFlags = 0;
    }
    return CreatePalette(logical);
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
    GlobalBlock raw(count * 3 + blockSlack, errPaletteRawAlloc);
    if (!raw.ok())
        return 0;
    GlobalBlock logical(LogicalPaletteBytes(count), errPaletteLogAlloc);
    if (!logical.ok())
        return 0;

    if (!SeekToEntries(file, layout, count))
        return 0;
    if (_lread(file, raw.bytes(), count * 3) != count * 3) {
        ReportFailure(errPaletteEntries);
        return 0;
    }
    HPALETTE palette = CreatePaletteFromRgb(logical.as<LOGPALETTE>(), raw.bytes(), count);
    if (palette == 0)
        ReportFailure(errPaletteCreate);
    return palette;
}

HPALETTE MakeDefaultPalette(DWORD count)
{
    const BYTE(*table)[3] = count == 16 ? builtIn16 : builtIn8;
    // Only as many entries as the table holds can be taken from it.
    if (count != 16 && count > 8)
        return 0;

    GlobalBlock logical(LogicalPaletteBytes(count));
    if (!logical.ok())
        return 0;
    return CreatePaletteFromRgb(logical.as<LOGPALETTE>(), table[0], count);
}
