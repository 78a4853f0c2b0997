// The second way to a target with fewer colours than the input's form can hold: count
// the colours the image really has (one pass over the file), and convert only when
// every one of them fits, so that nothing is lost.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/q32pcx/convert/convert_rows.h"

// The distinct colours of an image, up to 256, in the order they first appear. Kept in
// tables indexed by the colour itself (16 MB of indices, 2 MB of seen bits), which the
// system hands out as untouched zero pages: an image of up to 256 colours touches a few
// hundred of them. Throws std::bad_alloc when they cannot be had.
class ColourCensus {
public:
    explicit ColourCensus(const ImageInfo &source);
    // Counts the colours of one row of the source; false once there are more than 256.
    bool Add(const uint8_t *row);
    int count() const { return count_; }
    bool overflowed() const { return overflowed_; }
    const uint8_t *colours() const { return colours_; }
    // The index of a colour (0xRRGGBB) that Add has seen.
    int IndexOf(uint32_t colour) const { return index_.get()[colour]; }

private:
    struct Free {
        void operator()(uint8_t *table) const { free(table); }
    };
    using Table = std::unique_ptr<uint8_t, Free>;
    static Table ZeroTable(size_t bytes);
    bool Insert(uint32_t colour);

    RowConverter toRgb_;
    ImageInfo source_;
    std::vector<uint8_t> rgb_;  // one row in RGB
    Table index_;  // colour → its index, for the colours seen
    Table seen_;   // a bit for each colour
    uint8_t colours_[256 * 3];
    int count_ = 0;
    bool overflowed_ = false;
};

// The target planned from the counted colours: false with *failure when they do not fit.
bool PlanFromCensus(const ImageInfo &source, Target target, const ColourCensus &census,
                    ImageInfo *out, FileFailure *failure);

// Converts rows through the census: each pixel's colour to its index, grey level or bit.
class CensusMapper : public RowTransform {
public:
    CensusMapper(const ImageInfo &source, const ImageInfo &target, const ColourCensus &census);
    bool identity() const override { return false; }
    void Convert(const uint8_t *in, uint8_t *out) const override;

private:
    RowConverter toRgb_;
    const ColourCensus &census_;
    PixelForm to_;
    int width_;
    uint8_t value_[256];  // census index → target byte (index, grey level or bit)
    mutable std::vector<uint8_t> rgb_;
};
