/*
 * Turns RGB rows into palette indices, plainly or with error diffusion. MapRow picks the way, and
 * both ask Nearest, which tries a cache of colours first and then searches the short list that
 * Candidates builds for the colour's grid cell. Lists and cache fill as colours turn up, so even a
 * plain look-up changes the object. Dithering also carries the errors and the direction from one
 * row to the next, so an object serves one image, its rows in order.
 */
#include "tools/q32pcx/convert/palette_remap.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int Square(int value) { return value * value; }

// The distance from value to the nearest and the farthest point of [low, high].
int NearGap(int value, int low, int high)
{
    // For 10 against [16, 31] the gap is 6; inside the range it is 0.
    return value < low ? low - value : value > high ? value - high : 0;
}

// For 10 against [16, 31] this is 31 - 10 = 21. The larger difference is never negative, wherever
// the value lies.
int FarGap(int value, int low, int high) { return std::max(value - low, high - value); }

uint8_t Clamp(int value) { return (uint8_t)(value < 0 ? 0 : value > 255 ? 255 : value); }

// The typical distance between neighbouring entries: the median over the entries of the
// distance to the nearest other one (255 for a single colour).
int Spacing(const int (*palette)[3], int count)
{
    std::vector<int> gaps;
    for (int i = 0; i < count; ++i) {
        int nearest = INT_MAX;
        for (int j = 0; j < count; ++j) {
            int distance = Square(palette[i][0] - palette[j][0]) +
                           Square(palette[i][1] - palette[j][1]) +
                           Square(palette[i][2] - palette[j][2]);
            // A distance of 0 is the entry itself or a duplicate of it; counting those would pull
            // the spacing down to 0.
            if (distance > 0 && distance < nearest)
                nearest = distance;
        }
        if (nearest != INT_MAX)
            gaps.push_back(nearest);
    }
    if (gaps.empty())
        return 255;
    // Black and white are 3 × 255² = 195,075 apart, which gives a spacing of 442. With an even
    // number of gaps this is the upper of the middle two.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return (int)std::lround(std::sqrt((double)gaps[gaps.size() / 2]));
}

}  // namespace

PaletteRemap::PaletteRemap(const Palette &palette, int width, bool dither)
    : count_(palette.count), width_(width), dither_(dither),
      cells_(cellsPerSide * cellsPerSide * cellsPerSide),
      cellReady_(cells_.size(), false), cacheKey_(cacheSlots, 0), cacheIndex_(cacheSlots, 0)
{
    for (int i = 0; i < count_; ++i)
        for (int c = 0; c < 3; ++c)
            palette_[i][c] = palette.rgb[3 * i + c];
    if (dither) {
        int spacing = Spacing(palette_, count_);
        // A spacing of 442 gives a limit of 221. The floor of 1 keeps some diffusion when entries
        // lie a single level apart.
        errorLimit_ = std::max(1, spacing / 2);
        dampAbove_ = Square(std::max(1, spacing / 2));
        thisError_.assign(3 * (size_t)(width + 2), 0);
        nextError_.assign(3 * (size_t)(width + 2), 0);
    }
}

const std::vector<uint8_t> &PaletteRemap::Candidates(int red, int green, int blue)
{
    int cell = ((red >> cellShift) * cellsPerSide + (green >> cellShift)) * cellsPerSide +
               (blue >> cellShift);
    // The reference stays good because cells_ is not resized after construction.
    std::vector<uint8_t> &list = cells_[cell];
    if (cellReady_[cell])
        return list;
    int low[3] = {red >> cellShift << cellShift, green >> cellShift << cellShift,
                  blue >> cellShift << cellShift};
    int high[3] = {low[0] + (1 << cellShift) - 1, low[1] + (1 << cellShift) - 1,
                   low[2] + (1 << cellShift) - 1};
    int nearest[256];
    int bound = INT_MAX;
    for (int i = 0; i < count_; ++i) {
        int nearDistance = 0, farDistance = 0;
        for (int c = 0; c < 3; ++c) {
            nearDistance += Square(NearGap(palette_[i][c], low[c], high[c]));
            farDistance += Square(FarGap(palette_[i][c], low[c], high[c]));
        }
        nearest[i] = nearDistance;
        // The entry with the smallest farthest distance is within this bound of every colour in
        // the cell, so an entry whose nearest point lies beyond it cannot win.
        bound = std::min(bound, farDistance);
    }
    // Entries exactly at the bound are kept, since they may tie, and going upwards keeps the list
    // in the order that Nearest relies on.
    for (int i = 0; i < count_; ++i)
        if (nearest[i] <= bound)
            list.push_back((uint8_t)i);
    cellReady_[cell] = true;
    return list;
}

// Each channel must be 0 to 255, or the cell would lie outside the grid; MapDithered clamps before
// it asks.
int PaletteRemap::Nearest(int red, int green, int blue)
{
    uint32_t key = ((uint32_t)red << 16 | (uint32_t)green << 8 | (uint32_t)blue) + 1;
    uint32_t slot = (key * 2654435761u) >> 20;  // the top 12 bits: cacheSlots
    if (cacheKey_[slot] == key)
        return cacheIndex_[slot];
    int best = 0, bestDistance = INT_MAX;
    for (uint8_t i : Candidates(red, green, blue)) {
        const int *entry = palette_[i];
        int distance = Square(entry[0] - red) + Square(entry[1] - green) + Square(entry[2] - blue);
        if (distance < bestDistance) {  // candidates ascend, so a tie keeps the lower index
            bestDistance = distance;
            best = i;
        }
    }
    // A colour that shares the slot simply replaces the older one, which costs a new search but
    // never a wrong entry, as the whole key is compared.
    cacheKey_[slot] = key;
    cacheIndex_[slot] = (uint8_t)best;
    return best;
}

void PaletteRemap::MapRow(const uint8_t *rgb, uint8_t *indices)
{
    if (dither_)
        MapDithered(rgb, indices);
    else
        MapPlain(rgb, indices);
}

void PaletteRemap::MapPlain(const uint8_t *rgb, uint8_t *indices)
{
    for (int x = 0; x < width_; ++x, rgb += 3)
        indices[x] = (uint8_t)Nearest(rgb[0], rgb[1], rgb[2]);
}

void PaletteRemap::MapDithered(const uint8_t *rgb, uint8_t *indices)
{
    // After the last swap this buffer still holds errors already used up.
    std::fill(nextError_.begin(), nextError_.end(), 0);
    int step = leftToRight_ ? 1 : -1;
    int x = leftToRight_ ? 0 : width_ - 1;
    for (int n = 0; n < width_; ++n, x += step) {
        // Pixel x's error slots start at 3 × (x + 1): the margin is pixel -1.
        int32_t *here = &thisError_[3 * (size_t)(x + 1)];
        int32_t *below = &nextError_[3 * (size_t)(x + 1)];
        int wanted[3];
        // Slots hold sixteenths: 160 is 10 levels, 160 × 15 / 16 = 150, and (150 + 8) >> 4 = 9.
        for (int c = 0; c < 3; ++c) {
            // 15/16 of the error that reaches the pixel, within the limit.
            int error = std::clamp((here[c] * 15 / 16 + 8) >> 4, -errorLimit_, errorLimit_);
            wanted[c] = Clamp(rgb[3 * x + c] + error);
        }
        int index = Nearest(wanted[0], wanted[1], wanted[2]);
        indices[x] = (uint8_t)index;
        int error[3], squared = 0;
        for (int c = 0; c < 3; ++c) {
            // Measured from the clamped colour, so what the clamp cut off is not passed on.
            error[c] = wanted[c] - palette_[index][c];
            squared += Square(error[c]);
        }
        if (squared > dampAbove_)
            for (int &e : error)
                e = e * 3 / 4;
        // The weights 7, 3, 5 and 1 add up to 16, matching the sixteenths. The sign of step
        // mirrors them when the row runs from right to left.
        for (int c = 0; c < 3; ++c) {
            here[3 * step + c] += 7 * error[c];
            below[-3 * step + c] += 3 * error[c];
            below[c] += 5 * error[c];
            below[3 * step + c] += error[c];
        }
    }
    thisError_.swap(nextError_);
    leftToRight_ = !leftToRight_;
}
