// Plane packing: one byte per pixel into 1-bit planes, first pixel in bit 7.
// Each plane-line is 2 x ceil(width / 16) bytes: the pixels missing from the last
// group of 8 are taken as index 0xFF (1-bits), and when width mod 16 is 1 to 8 one
// more 0xFF byte follows, so no caller has to pad a plane-line afterwards.
//
// Eight indices at a time are spread over the planes through a table, so that one pass over
// the source fills every plane.
#include <cstdint>

#include "pcx/write/write.h"

namespace {

// Bit p of an index as bit 0 of byte p, for the eight planes an index can feed. Built once,
// by the compiler.
struct PlaneSpread {
    uint64_t planes[256];
};

constexpr PlaneSpread MakePlaneSpread()
{
    PlaneSpread table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned p = 0; p < 8; ++p)
            table.planes[v] |= (uint64_t)((v >> p) & 1) << (8 * p);
    return table;
}

constexpr PlaneSpread planeSpread = MakePlaneSpread();

// Eight indices, the first in bit 7: byte p of the result is the packed byte of plane p.
uint64_t PackGroup(const BYTE *group)
{
    uint64_t packed = 0;
    for (int k = 0; k < 8; k++)
        packed |= planeSpread.planes[group[k]] << (7 - k);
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
    const INT planeBytes = fullGroups + (rest ? 1 : 0) + (extra ? 1 : 0);

    BYTE last[8];
    for (int k = 0; k < 8; k++)
        last[k] = k < rest ? src[fullGroups * 8 + k] : 0xFF;

    // One pass over the source: each group of eight gives its byte to every plane.
    for (INT g = 0; g <= fullGroups; g++) {
        if (g == fullGroups && !rest)
            break;
        const uint64_t packed = PackGroup(g < fullGroups ? src + g * 8 : last);
        for (BYTE p = 0; p < planeCount; p++)  // an index has no bit for a ninth plane
            dest[p * planeBytes + g] = p < 8 ? (BYTE)(packed >> (8 * p)) : 0;
    }
    if (extra)
        for (BYTE p = 0; p < planeCount; p++)
            dest[p * planeBytes + planeBytes - 1] = 0xFF;
}
