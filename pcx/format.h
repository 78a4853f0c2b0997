// What a PCX file is, stated once for the reader and the writer.
//
//   offset 0     PcxHeader, 128 bytes (below); manufacturer 10
//   offset 16    inside the header: the header palette, 16 entries of red, green, blue
//   offset 128   the pixel data: one unbroken run-length stream for the whole image, each line
//                planes x bytesPerLine bytes, plane 0 first
//   end - 769    for 256 colours: the marker 0x0C, then 256 entries of red, green, blue
//
// The run-length stream, token by token:
//
//   1 1 c c c c c c   v v v v v v v v    run: the value byte v, count c times (c = 0..63;
//   '-- count --'     '--- value ---'    a count of 0 stands for nothing)
//   b b b b b b b b                      literal: any byte 0x00..0xBF stands for itself
//
// Multi-byte values are little-endian, as on the machines the module runs on (the header is
// read and written in place).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "module/filedata.h"

static_assert(std::endian::native == std::endian::little,
              "PCX headers are read in place, and the run scanners read bytes as little-endian words");

// ---- the file ------------------------------------------------------------------------------
constexpr BYTE pcxManufacturer = 10;     // header byte 0 of every PCX file
constexpr WORD pcxDataOffset = 128;      // the pixel data follows the header
constexpr LONG headerPaletteOffset = 16; // the header palette's first entry
constexpr BYTE endPaletteMarker = 0x0C;  // before the 256 entries at the end of the file
constexpr LONG endPaletteBytes = 769;    // the marker and 256 entries
constexpr DWORD endPaletteEntries = 256;

// The host-protocol values of FileData.layout.palettePos are these positions.
static_assert(palettePosHeader == headerPaletteOffset);
static_assert(palettePosEnd == -endPaletteBytes);

#pragma pack(push, 1)
struct PcxHeader {
    BYTE manufacturer;
    BYTE version;
    BYTE encoding;
    BYTE bitsPerPlane;
    WORD xMin;
    WORD yMin;
    WORD xMax;
    WORD yMax;
    WORD hDpi;
    WORD vDpi;
    BYTE headerPalette[48];
    BYTE reserved;
    BYTE planes;
    WORD bytesPerLine;
    WORD paletteInfo;
    WORD hScreenSize;
    WORD vScreenSize;
    BYTE filler[54];
};
#pragma pack(pop)

static_assert(sizeof(PcxHeader) == pcxDataOffset);
static_assert(offsetof(PcxHeader, bitsPerPlane) == 3 && offsetof(PcxHeader, xMin) == 4 &&
              offsetof(PcxHeader, yMin) == 6 && offsetof(PcxHeader, xMax) == 8 &&
              offsetof(PcxHeader, yMax) == 10 && offsetof(PcxHeader, hDpi) == 12 &&
              offsetof(PcxHeader, vDpi) == 14 &&
              offsetof(PcxHeader, headerPalette) == headerPaletteOffset &&
              offsetof(PcxHeader, reserved) == 64 && offsetof(PcxHeader, planes) == 65 &&
              offsetof(PcxHeader, bytesPerLine) == 66 && offsetof(PcxHeader, paletteInfo) == 68 &&
              offsetof(PcxHeader, hScreenSize) == 70 && offsetof(PcxHeader, vScreenSize) == 72 &&
              offsetof(PcxHeader, filler) == 74);

// ---- plane-lines ----------------------------------------------------------------------------
// The bytes that width pixels of bitsPerPlane bits fill: the least a plane-line may hold.
constexpr uint64_t PlaneLineBytes(uint64_t width, unsigned bitsPerPlane)
{
    return (width * bitsPerPlane + 7) / 8;
}

// bytesPerLine as this module writes it: the plane-line rounded up to an even length.
constexpr uint64_t EvenBytesPerLine(uint64_t width, unsigned bitsPerPlane)
{
    return (PlaneLineBytes(width, bitsPerPlane) + 1) / 2 * 2;
}

// ---- run-length tokens ------------------------------------------------------------------------
constexpr BYTE runMarker = 0xC0;  // the top two bits of a run byte
constexpr BYTE runCountMask = 0x3F;
constexpr BYTE longestRun = 63;

constexpr bool IsRunByte(BYTE b)
{
    return (b & runMarker) == runMarker;
}

// The same test on eight bytes at once (p loaded as a little-endian word): bit 7 of each byte
// that is a run byte is set, and no other bit (w & (w << 1) has bit 7 of a byte set where bits 7
// and 6 are; the shift moves bit 6 into bit 7 within each byte).
constexpr uint64_t RunBytesIn(uint64_t w)
{
    return w & (w << 1) & 0x8080808080808080ull;
}

// Writes one run of count (0 to 63) copies of value: nothing for 0, the byte alone for one
// byte below 0xC0, else a run token. Returns the bytes written (0, 1 or 2).
inline BYTE EncodeRleRun(BYTE value, BYTE count, BYTE *out)
{
    if (count == 0)
        return 0;
    if (count == 1 && !IsRunByte(value)) {
        out[0] = value;
        return 1;
    }
    out[0] = (BYTE)(runMarker | count);
    out[1] = value;
    return 2;
}

// ---- lines handed over ------------------------------------------------------------------------
// LineFlags of line index of an image whose last line is lastIndex, read or written.
constexpr DWORD LineFlagsOf(DWORD index, DWORD lastIndex)
{
    DWORD flags = LineFlagLine;
    if (index == 0)
        flags |= LineFlagFirst;
    if (index == lastIndex)
        flags |= LineFlagLast;
    return flags;
}
