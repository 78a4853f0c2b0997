// Plane packing: one byte per pixel into 1-bit planes, first pixel in bit 7.
// Each plane-line is 2 x ceil(width / 16) bytes: the pixels missing from the last
// group of 8 are taken as index 0xFF (1-bits), and when width mod 16 is 1 to 8 one
// more 0xFF byte follows, so no caller has to pad a plane-line afterwards.
#include "pcx/write/write.h"

namespace {

// Bit p of eight indices, the first in bit 7.
BYTE PackGroup(const BYTE *group, BYTE p)
{
    BYTE packed = 0;
    for (int k = 0; k < 8; k++)
        packed = (BYTE)((packed << 1) | ((group[k] >> p) & 1));
    return packed;
}

}  // namespace

void ChunkyToPlanar(BYTE *dest, const BYTE *src, INT width, BYTE planeCount)
{
    if (width <= 0)
        return;
    INT fullGroups = width / 8;
    INT rest = width % 8;
    bool extra = width % 16 >= 1 && width % 16 <= 8;

    BYTE last[8];
    for (int k = 0; k < 8; k++)
        last[k] = k < rest ? src[fullGroups * 8 + k] : 0xFF;

    for (BYTE p = 0; p < planeCount; p++) {
        for (INT g = 0; g < fullGroups; g++)
            *dest++ = PackGroup(src + g * 8, p);
        if (rest)
            *dest++ = PackGroup(last, p);
        if (extra)
            *dest++ = 0xFF;
    }
}
