// The palette writer: 16 entries into the header, or 0x0C and 256 entries at the
// end of the file, from the host's palette or a grey ramp.
#include "module/report.h"
#include "pcx/write/write.h"

namespace {

// count entries as red, green, blue: from the palette, or (i, i, i) without one.
// Entries the palette lacks stay 0, 0, 0: both blocks start zeroed.
void FillEntries(BYTE *bytes, PALETTEENTRY *entries, HPALETTE palette, DWORD count)
{
    if (palette) {
        GetPaletteEntries(palette, 0, count, entries);
        for (DWORD i = 0; i < count; i++) {
            bytes[3 * i] = entries[i].peRed;
            bytes[3 * i + 1] = entries[i].peGreen;
            bytes[3 * i + 2] = entries[i].peBlue;
        }
    } else {
        for (DWORD i = 0; i < count; i++)
            bytes[3 * i] = bytes[3 * i + 1] = bytes[3 * i + 2] = (BYTE)i;
    }
}

// The marker (for 256 entries) and the entries; false after a report.
bool WriteEntries(HFILE file, const BYTE *bytes, DWORD count)
{
    static const char marker = (char)endPaletteMarker;
    if (count == endPaletteEntries && _lwrite(file, &marker, 1) != 1) {
        ReportFailure(errPaletteMarkerWrite);
        return false;
    }
    if (_lwrite(file, (LPCCH)bytes, count * 3) != count * 3) {
        ReportFailure(errPaletteEntriesWrite);
        return false;
    }
    return true;
}

}  // namespace

bool WritePalette(HFILE file, HPALETTE palette, const WritePlan &plan)
{
    const DWORD count = plan.paletteCount;

    HGLOBAL bytesBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count * 3 + 2);
    if (!bytesBlock) {
        ReportFailure(errPaletteBytesAlloc);
        return false;
    }
    HGLOBAL entriesBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count * 4 + 16);
    if (!entriesBlock) {
        ReportFailure(errPaletteEntriesAlloc);
        GlobalFree(bytesBlock);
        return false;
    }

    bool result = false;
    BYTE *bytes = (BYTE *)GlobalLock(bytesBlock);
    PALETTEENTRY *entries = (PALETTEENTRY *)GlobalLock(entriesBlock);
    // A block that cannot be locked is memory that cannot be had.
    if (!bytes) {
        ReportFailure(errPaletteBytesAlloc);
    } else if (!entries) {
        ReportFailure(errPaletteEntriesAlloc);
    } else {
        FillEntries(bytes, entries, palette, count);
        result = WriteEntries(file, bytes, count);
    }

    if (entries)
        GlobalUnlock(entriesBlock);
    if (bytes)
        GlobalUnlock(bytesBlock);
    GlobalFree(entriesBlock);
    GlobalFree(bytesBlock);
    return result;
}
