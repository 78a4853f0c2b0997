// How `view` draws an image that is already scaled: as half blocks in 24-bit or 256
// colours (two pixels a cell, rows taken two at a time), with the kitty graphics
// protocol, or as sixel. Each takes the scaled rows one at a time and writes to out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

enum class ViewMode { Blocks, Kitty, Sixel };

class ImageDrawer {
public:
    virtual ~ImageDrawer() = default;
    // One row of width RGB pixels, top first.
    virtual void AddRow(const uint8_t *rgb) = 0;
    // After the last row.
    virtual void Finish() = 0;
};

// width x height pixels; truecolor: 24-bit SGR colours, else the 256-colour palette's
// nearest. columns: the cells a kitty image is placed in.
std::unique_ptr<ImageDrawer> MakeDrawer(ViewMode mode, int width, int height, bool truecolor,
                                        int columns, std::FILE *out);

// The 256-colour palette's entry nearest an RGB colour: the 6 x 6 x 6 cube (16 to 231)
// or the grey ramp (232 to 255).
int NearestColour256(const uint8_t *rgb);
