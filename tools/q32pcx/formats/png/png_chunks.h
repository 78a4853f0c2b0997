// The chunks of a PNG file before its image data, read by the tool itself: where the
// codec underneath (the platform's imaging component on Windows) would not say exactly
// what the file holds (its tRNS, its pHYs in whole dots per metre, its bit depth), or
// would believe the header's size before the tool could check it.
//
// A PNG file is the signature, then chunks: length (4 bytes, big-endian, at most 2^31 − 1),
// type (4 letters), data, CRC-32 of type and data. IHDR comes first; the image data
// (IDAT) ends the part read here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/q32pcx/failure/failure.h"

struct PngHeader {
    // IHDR
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
    int colorType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGB + alpha
    bool interlaced = false;
    // PLTE, within 2^depth entries for a palette image
    int paletteCount = 0;
    uint8_t palette[256 * 3] = {};
    // tRNS: alpha of the first entries of a palette, or the key of a grey or RGB image
    bool hasTrns = false;
    int trnsCount = 0;
    uint8_t trnsAlpha[256] = {};
    uint16_t key[3] = {};  // grey in key[0]; red, green, blue
    // pHYs
    bool hasPhys = false;
    uint32_t xPerUnit = 0;
    uint32_t yPerUnit = 0;
    bool perMetre = false;
};

enum class PngColor { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, RgbAlpha = 6 };

// Reads from the start of file up to the first IDAT (left unread). False with *failure
// ("not a PNG file", "damaged PNG file: ...", a read failure) when the file cannot be a
// PNG. Ancillary chunks with a bad CRC or a bad length are ignored, as libpng does;
// critical ones are damage.
bool ReadPngHeader(FILE *file, PngHeader *header, FileFailure *failure);

// CRC-32 as PNG uses it (ISO 3309, reflected, 0xEDB88320), continued from crc.
uint32_t PngCrc(uint32_t crc, const uint8_t *data, size_t size);
