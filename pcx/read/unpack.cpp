// Unpacking decoded plane-lines into one palette index per byte.
//
// Within a source byte the leftmost pixel is in the most significant bits:
//   4 bits   [ p0 p0 p0 p0 | p1 p1 p1 p1 ]
//   2 bits   [ p0 p0 | p1 p1 | p2 p2 | p3 p3 ]
//   1 bit    [ p0 p1 p2 p3 p4 p5 p6 p7 ]     (bit 7 - k holds pixel k)
// Planar images hold one 1-bit plane-line per plane, each bytesPerLine long, one after another.
// Plane i sets index bit i with 4 planes; with 3 planes the order is reversed (plane 0 is bit 2),
// so that plane 0 is blue and plane 2 red with either built-in palette.
//
// The packed unpackers write whole source bytes: UnpackNibbles rounds up to an even count,
// Unpack2Bit to a multiple of 4. The read driver's buffers have room for that.
#include "pcx/read/read.h"

void UnpackNibbles(BYTE *dest, const BYTE *src, DWORD count)
{
    const DWORD sourceBytes = (count + 1) / 2;
    for (DWORD i = 0; i < sourceBytes; ++i) {
        dest[2 * i] = (BYTE)(src[i] >> 4);
        dest[2 * i + 1] = (BYTE)(src[i] & 0x0F);
    }
}

void Unpack2Bit(BYTE *dest, const BYTE *src, DWORD count)
{
    for (DWORD written = 0; written < count; written += 4, dest += 4) {
        BYTE b = *src++;
        dest[0] = (BYTE)((b >> 6) & 3);
        dest[1] = (BYTE)((b >> 4) & 3);
        dest[2] = (BYTE)((b >> 2) & 3);
        dest[3] = (BYTE)(b & 3);
    }
}

void PlanarToChunky(BYTE *dest, const BYTE *src, BYTE planeCount, INT bytesPerLine, DWORD width)
{
    static const BYTE threePlaneBits[3] = {4, 2, 1};
    if (bytesPerLine <= 0)
        return;

    DWORD remaining = width;
    for (INT column = 0; column < bytesPerLine && remaining > 0; ++column) {
        BYTE pixels[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (BYTE plane = 0; plane < planeCount; ++plane) {
            const BYTE bit = planeCount == 3 ? threePlaneBits[plane] : (BYTE)(1u << (plane & 7));
            const BYTE b = src[(DWORD)plane * (DWORD)bytesPerLine + (DWORD)column];
            for (int k = 0; k < 8; ++k)
                pixels[k] |= (BYTE)(((b >> (7 - k)) & 1) * bit);
        }
        const DWORD take = remaining < 8 ? remaining : 8;
        for (DWORD k = 0; k < take; ++k)
            dest[k] = pixels[k];
        dest += take;
        remaining -= take;
    }
}
