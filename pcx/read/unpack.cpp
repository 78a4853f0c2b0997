// Unpacking decoded plane-lines into one palette index per byte.
//
// Within a source byte the leftmost pixel is in the most significant bits:
//   4 bits   [ p0 p0 p0 p0 | p1 p1 p1 p1 ]
//   2 bits   [ p0 p0 | p1 p1 | p2 p2 | p3 p3 ]
//   1 bit    [ p0 p1 p2 p3 p4 p5 p6 p7 ]     (bit 7 - k holds pixel k)
// Planar images hold one 1-bit plane-line per plane, each bytesPerLine long, one after another.
// Plane i sets index bit i, as every writer makes them; only a 3-plane file that takes the
// built-in 8-colour table has the order reversed (plane 0 is bit 2), so that plane 0 is blue and
// plane 2 red with that table as with the built-in 16 colours.
//
// The packed unpackers write whole source bytes: UnpackNibbles rounds up to an even count,
// Unpack2Bit to a multiple of 4. The read driver's buffers have room for that.
//
// PlanarToChunky builds the eight pixels of a byte column at once, from a table that spreads
// a plane byte's eight bits over eight bytes.
#include <cstdint>
#include <cstring>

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

namespace {

// The eight bits of a plane byte as eight bytes of 0 or 1, the pixel of bit 7 first (in the
// lowest byte: the line is little-endian in memory). Built once, by the compiler.
struct BitSpread {
    uint64_t pixels[256];
};

constexpr BitSpread MakeBitSpread()
{
    BitSpread table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned k = 0; k < 8; ++k)
            table.pixels[b] |= (uint64_t)((b >> (7 - k)) & 1) << (8 * k);
    return table;
}

constexpr BitSpread bitSpread = MakeBitSpread();

// Where plane i's bit goes in the index: bit i, or bit 2 - i for the reversed 3-plane order.
unsigned PlaneShift(BYTE planeCount, BYTE plane, PlaneOrder order)
{
    return planeCount == 3 && order == PlaneOrder::builtIn8 ? 2u - plane : (unsigned)(plane & 7);
}

}  // namespace

void PlanarToChunky(BYTE *dest, const BYTE *src, BYTE planeCount, INT bytesPerLine, DWORD width,
                    PlaneOrder order)
{
    if (bytesPerLine <= 0)
        return;
    const DWORD stride = (DWORD)bytesPerLine;

    DWORD remaining = width;
    for (DWORD column = 0; column < stride && remaining > 0; ++column) {
        // Eight pixels at once: each plane byte spread to eight bytes and shifted to its bit.
        uint64_t pixels = 0;
        const BYTE *b = src + column;
        if (planeCount == 4) {
            pixels = bitSpread.pixels[b[0]] | bitSpread.pixels[b[stride]] << 1 |
                     bitSpread.pixels[b[2 * stride]] << 2 | bitSpread.pixels[b[3 * stride]] << 3;
        } else if (planeCount == 3 && order == PlaneOrder::builtIn8) {
            pixels = bitSpread.pixels[b[0]] << 2 | bitSpread.pixels[b[stride]] << 1 |
                     bitSpread.pixels[b[2 * stride]];
        } else if (planeCount == 3) {
            pixels = bitSpread.pixels[b[0]] | bitSpread.pixels[b[stride]] << 1 |
                     bitSpread.pixels[b[2 * stride]] << 2;
        } else {
            for (BYTE plane = 0; plane < planeCount; ++plane)
                pixels |= bitSpread.pixels[b[plane * stride]] << PlaneShift(planeCount, plane, order);
        }
        const DWORD take = remaining < 8 ? remaining : 8;
        std::memcpy(dest, &pixels, take);
        dest += take;
        remaining -= take;
    }
}
