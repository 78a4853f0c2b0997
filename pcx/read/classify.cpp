// Which PCX images this module reads, and as what.
//
// The header's bitsPerPlane, version and planes (and, for 8-bit single-plane images,
// paletteInfo) decide. Versions 0, 2 and 5 carry a palette in the header; versions 3 and 4
// do not, so their 8- and 16-colour images get the built-in tables. Version 1 and versions
// above 5 are not PCX files as far as this module knows. A layout the format defines but this
// module does not read is refused (pcxType -1); one it does not know is not recognised (0).
//
//   bits  versions     planes  -> pcxType        palette
//   1     0 2 5        1          BlackWhite     none (2 entries)
//   1     0 2 5        3 / 4      Rgb8 / Idx16   header, 8 / 16 entries
//   1     3 4          1          BlackWhite     none (2 entries)
//   1     3 4          3 / 4      Rgb8 / Idx16   built-in 8 / 16
//   2 4   5            1          Indexed16      header, 4 / 16 entries
//   2 4   0 2 3 4      any        refused
//   8     0 2 5        1          Gray256 (paletteInfo 2) or Indexed256 (end of file)
//   8     3            1          Gray256
//   8     0 2 3 5      3          TrueColor24
//   8     4            any        refused
//   other bits                    refused
#include "pcx/read/read.h"

namespace {

struct Accepted {
    SHORT pcxType;
    INT bitsPerPixel;
    WORD paletteCount;
    SHORT palettePos;
};

SHORT Accept(const Accepted &row, WORD bitsPerPlane, PcxLayout *layout, INT *bitsPerPixel)
{
    layout->pcxType = row.pcxType;
    layout->bitsPerPlane = bitsPerPlane;
    layout->paletteCount = row.paletteCount;
    layout->palettePos = row.palettePos;
    *bitsPerPixel = row.bitsPerPixel;
    return row.pcxType;
}

SHORT Refuse(PcxLayout *layout)
{
    layout->pcxType = pcxTypeRefused;
    return pcxTypeRefused;
}

}  // namespace

SHORT ClassifyPcxHeader(const PcxHeader *header, PcxLayout *layout, INT *bitsPerPixel)
{
    const BYTE bits = header->bitsPerPlane;
    const BYTE version = header->version;
    const BYTE planes = header->planes;

    if (bits != 1 && bits != 2 && bits != 4 && bits != 8)
        return Refuse(layout);
    if (version == 1 || version > 5)
        return pcxTypeUnknown;

    switch (bits) {
    case 1: {
        const bool fromHeader = version != 3 && version != 4;
        const SHORT pos = fromHeader ? palettePosHeader : palettePosNone;
        if (planes == 1)
            return Accept({BlackWhite, 1, 2, palettePosNone}, bits, layout, bitsPerPixel);
        if (planes == 3)
            return Accept({Rgb8, 8, 8, pos}, bits, layout, bitsPerPixel);
        if (planes == 4)
            return Accept({Indexed16, 8, 16, pos}, bits, layout, bitsPerPixel);
        return pcxTypeUnknown;
    }
    case 2:
    case 4:
        if (version != 5)
            return Refuse(layout);
        if (planes != 1)
            return pcxTypeUnknown;
        return Accept({Indexed16, 8, (WORD)(bits == 2 ? 4 : 16), palettePosHeader}, bits, layout,
                      bitsPerPixel);
    default:  // 8 bits
        if (version == 4)
            return Refuse(layout);
        if (planes == 3)
            return Accept({TrueColor24, 24, 0, palettePosNone}, bits, layout, bitsPerPixel);
        if (planes != 1)
            return pcxTypeUnknown;
        if (version == 3 || header->paletteInfo == 2)
            return Accept({Gray256, 8, 0, palettePosNone}, bits, layout, bitsPerPixel);
        return Accept({Indexed256, 8, 256, palettePosEnd}, bits, layout, bitsPerPixel);
    }
}
