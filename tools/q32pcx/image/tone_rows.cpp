/*
 * Turns rows of RGB into grey and grey into packed bits, by a fixed threshold or by error
 * diffusion that carries its errors and direction from one row to the next.
 */
#include "tools/q32pcx/image/tone_rows.h"

#include <algorithm>
#include <cstring>

void LumaRow(const uint8_t *rgb, uint8_t *grey, int width)
{
    for (int x = 0; x < width; ++x, rgb += 3)
        grey[x] = Luma601(rgb[0], rgb[1], rgb[2]);
}

void ThresholdRow(const uint8_t *grey, uint8_t *bits, int width, int threshold)
{
    // The loop only sets bits, so the row must start at 0; 9 pixels take 2 bytes.
    std::memset(bits, 0, ((size_t)width + 7) / 8);
    for (int x = 0; x < width; ++x)
        if (grey[x] >= threshold)
            bits[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
}

BilevelDither::BilevelDither(int width)
    : width_(width), thisError_((size_t)width + 2, 0), nextError_((size_t)width + 2, 0) {}

void BilevelDither::MapRow(const uint8_t *grey, uint8_t *bits)
{
    std::memset(bits, 0, ((size_t)width_ + 7) / 8);
    // After the previous row's swap this holds errors already spent, so it is zeroed before it
    // gathers new ones.
    std::fill(nextError_.begin(), nextError_.end(), 0);
    int step = leftToRight_ ? 1 : -1;
    int x = leftToRight_ ? 0 : width_ - 1;
    for (int n = 0; n < width_; ++n, x += step) {
        // Errors are stored × 16, so + 8 and >> 4 round them: grey 100 with a stored 480 gives
        // 130, which turns white and passes on -125.
        int wanted = std::clamp(grey[x] + ((thisError_[x + 1] + 8) >> 4), 0, 255);
        int level = wanted >= 128 ? 255 : 0;
        if (level)
            bits[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
        int error = wanted - level;
        thisError_[x + 1 + step] += 7 * error;
        nextError_[x + 1 - step] += 3 * error;
        nextError_[x + 1] += 5 * error;
        nextError_[x + 1 + step] += error;
    }
    thisError_.swap(nextError_);
    leftToRight_ = !leftToRight_;
}
