// The palette writer: 16 entries into the header, or 0x0C and 256 entries at the
// end of the file, from the host's palette or a grey ramp.
#include "module/global_block.h"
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

    GlobalBlock bytes(count * 3 + blockSlack, errPaletteBytesAlloc);
    if (!bytes.ok())
        return false;
    GlobalBlock entries(count * (DWORD)sizeof(PALETTEENTRY) + blockSlack, errPaletteEntriesAlloc);
    if (!entries.ok())
        return false;

    FillEntries(bytes.bytes(), entries.as<PALETTEENTRY>(), palette, count);
    return WriteEntries(file, bytes.bytes(), count);
}
