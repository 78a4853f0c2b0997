// The row transforms of the explicit reductions that need no statistics of the whole
// image, so that they stream with flat memory: colour to grey (--grey), grey to one bit
// by a threshold (--threshold) or by error diffusion (--dither fs), and 16-bit samples
// to 8 (--depth 8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Rec. 601 luma, rounded to the nearest: (299 R + 587 G + 114 B + 500) / 1000.
inline uint8_t Luma601(int red, int green, int blue)
{
    return (uint8_t)((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

// rgb: width pixels of red, green, blue; grey: width bytes.
void LumaRow(const uint8_t *rgb, uint8_t *grey, int width);

// The 1-bit form: first pixel in bit 7, 1 is white, the bits behind the last pixel 0.
// A grey level at or above threshold (0–255) is white.
void ThresholdRow(const uint8_t *grey, uint8_t *bits, int width, int threshold);

// Grey to 1 bit with Floyd–Steinberg error diffusion (serpentine), rows in order. Black
// and white pixels carry no error, so a two-level image comes back as it was.
class BilevelDither {
public:
    explicit BilevelDither(int width);
    void MapRow(const uint8_t *grey, uint8_t *bits);

private:
    int width_;
    bool leftToRight_ = true;
    std::vector<int32_t> thisError_, nextError_;  // × 16, one pixel of margin each side
};

// 16-bit samples (big-endian, as PNG and PNM store them) to 8 bits, each rounded to the
// nearest: (v × 255 + 32767) / 65535.
// Inline: the PNG reader and its fuzz target use it without the rest of this file.
inline uint8_t Sample16To8(unsigned value) { return (uint8_t)((value * 255u + 32767u) / 65535u); }
inline void Samples16To8(const uint8_t *bigEndian, uint8_t *out, size_t samples)
{
    for (size_t i = 0; i < samples; ++i)
        out[i] = Sample16To8((unsigned)bigEndian[2 * i] << 8 | bigEndian[2 * i + 1]);
}
