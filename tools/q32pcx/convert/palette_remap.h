// Maps RGB rows to the entries of a fixed palette, one row at a time, top row first:
// the second pass of --colors and the only one of --palette. Each pixel takes the
// nearest entry (squared RGB distance, the lowest index on a tie); with dithering the
// error of each pixel is spread over its neighbours (Floyd–Steinberg, serpentine), which
// needs only the error of the next row. A pixel whose colour is in the palette has no
// error, so an image whose colours are all in the palette maps exactly, dithered or not.
//
// The diffusion is held in, as quantizers do to keep noise down (measured in
// docs/colour-reduction.md): 15/16 of the error passes on, the error a pixel receives
// is limited to half the palette's typical spacing, and a pixel whose own error exceeds
// that spacing's half passes on three quarters of it. With a coarse palette (two
// colours, sixteen) the limits are wide and this is plain Floyd–Steinberg; with 256
// colours of a photo it keeps the error from spreading as visible noise.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/q32pcx/image/palette.h"

class PaletteRemap {
public:
    // palette: 1 to 256 entries.
    PaletteRemap(const Palette &palette, int width, bool dither);
    // rgb: width pixels; indices: width bytes. Rows come in order.
    void MapRow(const uint8_t *rgb, uint8_t *indices);
    // The nearest entry of one colour, without dithering.
    int Nearest(int red, int green, int blue);

private:
    // The palette is searched through a grid of 16 × 16 × 16 cells: each cell lists,
    // once it is first needed, the entries that can be the nearest to a colour inside
    // it (those no farther than the nearest entry's farthest corner).
    static constexpr int cellShift = 4;
    static constexpr int cellsPerSide = 256 >> cellShift;
    const std::vector<uint8_t> &Candidates(int red, int green, int blue);

    void MapPlain(const uint8_t *rgb, uint8_t *indices);
    void MapDithered(const uint8_t *rgb, uint8_t *indices);

    int count_;
    int width_;
    bool dither_;
    int errorLimit_ = 0;  // per channel, in levels
    int dampAbove_ = 0;   // squared distance
    bool leftToRight_ = true;
    int palette_[256][3];
    std::vector<std::vector<uint8_t>> cells_;
    std::vector<bool> cellReady_;
    // The last colour of each cache slot and its entry: flat areas hit it.
    static constexpr int cacheSlots = 4096;
    std::vector<uint32_t> cacheKey_;  // colour + 1; 0 is an empty slot
    std::vector<uint8_t> cacheIndex_;
    // Errors × 16 per channel for this row and the next, with one pixel of margin on
    // either side so that the edges need no test.
    std::vector<int32_t> thisError_, nextError_;
};
