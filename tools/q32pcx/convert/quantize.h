// --colors N: the palette of at most N colours for an image, chosen from the colours of
// the whole image. The first pass over the rows fills a ColourHistogram; ChoosePalette
// then keeps the image's own colours when there are N or fewer (the image comes back
// exactly), else asks libimagequant for the palette. The second pass maps the rows to
// it (PaletteRemap). Memory is the histogram's, bounded whatever the image's size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/q32pcx/convert/palette_remap.h"
#include "tools/q32pcx/failure/failure.h"

// The distinct colours of an image and how many pixels have each. It holds at most
// maxEntries colours: when a row would add more, every colour is rounded to one bit less
// per channel (the levels left spread over 0–255, so 0 and 255 stay) and counted again,
// as libimagequant does with its own histogram.
class ColourHistogram {
public:
    // maxEntries: at least 8, the colours left when 7 bits of 8 are dropped.
    explicit ColourHistogram(int maxEntries = defaultMaxEntries);
    // rgb: width pixels of red, green, blue.
    void AddRow(const uint8_t *rgb, int width);
    // pixels more of one colour (0xRRGGBB): how another histogram is merged into this one.
    void AddColour(uint32_t colour, uint32_t pixels) { Add(colour & 0xFFFFFF, pixels); }
    int count() const { return count_; }
    // True while no colour has been rounded: the colours are the image's own.
    bool exact() const { return droppedBits_ == 0; }
    int droppedBits() const { return droppedBits_; }
    // Calls visit(colour 0xRRGGBB, pixels) for every colour, in no particular order.
    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i])
                visit(keys_[i] - 1, counts_[i]);
    }

    static constexpr int defaultMaxEntries = 1 << 18;

private:
    void Add(uint32_t colour, uint32_t pixels);
    void DropOneBit();
    uint32_t Rounded(uint32_t colour) const;

    int maxEntries_;
    int slotBits_;
    int count_ = 0;
    int droppedBits_ = 0;
    std::vector<uint32_t> keys_;    // colour + 1; 0 is an empty slot
    std::vector<uint32_t> counts_;  // pixels, saturating
};

struct ChosenPalette {
    Palette palette;
    bool imageColours = false;  // the image's own colours: nothing is lost
};

// True when this build has libimagequant (the tool's CMake option Q32PCX_IMAGEQUANT).
bool QuantizerAvailable();

// The palette of at most maxColors (2–256) for the counted image. False with *failure
// when libimagequant fails or is not in this build (the image's own colours are still
// chosen without it when they fit). speed: libimagequant's, 1 (its most thorough search,
// one image's) to 10.
bool ChoosePalette(const ColourHistogram &histogram, int maxColors, ChosenPalette *chosen,
                   FileFailure *failure, int speed = 1);
