// The forms a PNG writer stores an image's rows in. The first is the one the tool
// writes (what the libpng writer of the native build writes); the others, nearest
// first, hold every pixel of the image as exactly but take more room, for a codec that
// does not write the first (the platform's PNG encoder need not take a 1-bit grey or a
// 2-bit palette). The pixels a reader gets back are the same in every form.
#pragma once

#include <cstdint>

#include "tools/q32pcx/image/image_io.h"

struct PngStoredForm {
    int colorType;  // 0 grey, 2 RGB, 3 palette, 6 RGB + alpha (always opaque)
    int depth;      // bits per sample, or per index
};

constexpr int pngStoredFormsMax = 6;

// Fills forms (pngStoredFormsMax of room) for rows of info.form and returns how many:
//   1-bit        grey 1, grey 8, RGB
//   grey         grey 8, RGB
//   palette      palette of PngPaletteDepth(entries) bits, each wider index depth, RGB
//   RGB          RGB, RGB + alpha
//   16-bit grey  grey 16, RGB 16
//   16-bit RGB   RGB 16, RGB + alpha 16
// Rgb565 has none (0): PNG holds no such rows.
int PngStoredForms(const ImageInfo &info, PngStoredForm *forms);

// Bytes of a row of width pixels stored in form (width within pngMaxWidth).
uint64_t PngStoredRowBytes(PngStoredForm form, uint64_t width);

// A row of info.form stored in form (one of PngStoredForms(info)): out takes
// PngStoredRowBytes bytes, packed samples first pixel in the high bits; bgr gives the
// platform's encoder its own layout: 8-bit colour samples in blue, green, red order, and
// 16-bit samples little-endian in red, green, blue order (else red, green, blue and
// 16-bit samples big-endian, as PNG stores them).
void PngStoreRow(const ImageInfo &info, PngStoredForm form, bool bgr, const uint8_t *row, uint8_t *out);

bool operator==(PngStoredForm a, PngStoredForm b);
