/*
 * Lets an image go to a smaller form without loss by counting its real colours first. Every source
 * row passes through Add, which stops at the 257th colour; PlanFromCensus then either refuses the
 * target or describes the output image; CensusMapper reads the rows a second time and turns each
 * pixel into its new value through the same census. The counting pass must therefore be finished
 * before planning, and the census must outlive the mapper, which holds a reference to it.
 */
#include "tools/q32pcx/convert/convert_census.h"

#include <cstring>
#include <new>

namespace {

ImageInfo RgbOf(const ImageInfo &source)
{
    ImageInfo rgb = source;
    rgb.form = PixelForm::Rgb24;
    rgb.paletteCount = 0;
    return rgb;
}

inline uint32_t ColourAt(const uint8_t *p)
{
    // The bytes 12 34 56 (hex) give 0x123456. A key stays below 2^24, so it is within both census
    // tables.
    return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
}

const char *Holder(Target target)
{
    return target == Target::Pgm ? "a PGM file" : target == Target::Pbm ? "a PBM file" : TargetName(target);
}

}  // namespace

// calloc, not new: large blocks come as fresh pages, already zero and not yet touched.
ColourCensus::Table ColourCensus::ZeroTable(size_t bytes)
{
    Table table((uint8_t *)calloc(bytes, 1));
    if (!table)
        throw std::bad_alloc();
    return table;
}

// One index byte for each of the 2^24 colours, and 2^24 bits in 2^21 bytes. If the second
// allocation throws, the first table is freed with the members already built.
ColourCensus::ColourCensus(const ImageInfo &source)
    : toRgb_(source, RgbOf(source)), source_(source), rgb_(RowBytes(RgbOf(source))),
      index_(ZeroTable(size_t(1) << 24)), seen_(ZeroTable(size_t(1) << 21))
{
}

// A colour not seen before gets the next index; false for the 257th.
bool ColourCensus::Insert(uint32_t colour)
{
    // Colour 10 is bit 2 of byte 1. The seen bit is needed because index 0 in the other table
    // could mean either the first colour or one never met.
    uint8_t *seen = seen_.get() + (colour >> 3);
    uint8_t bit = (uint8_t)(1 << (colour & 7));
    if (*seen & bit)
        return true;
    // Colours already known have returned above, so an image of exactly 256 colours passes however
    // many rows follow.
    if (count_ == 256) {
        overflowed_ = true;
        return false;
    }
    *seen |= bit;
    // count_ is at most 255 here, so the index fits its byte.
    index_.get()[colour] = (uint8_t)count_;
    colours_[3 * count_] = (uint8_t)(colour >> 16);
    colours_[3 * count_ + 1] = (uint8_t)(colour >> 8);
    colours_[3 * count_ + 2] = (uint8_t)colour;
    ++count_;
    return true;
}

bool ColourCensus::Add(const uint8_t *row)
{
    const uint8_t *rgb = row;
    // Counting is done on RGB values, not on source bytes: two palette entries of the same colour
    // count as one.
    if (source_.form != PixelForm::Rgb24) {
        toRgb_.Convert(row, rgb_.data());
        rgb = rgb_.data();
    }
    for (int x = 0; x < source_.width; ++x, rgb += 3)
        if (!Insert(ColourAt(rgb)))
            return false;
    return true;
}

bool PlanFromCensus(const ImageInfo &source, Target target, const ColourCensus &census,
                    ImageInfo *out, FileFailure *failure)
{
    *out = source;
    out->paletteCount = 0;
    memset(out->palette, 0, sizeof out->palette);
    const uint8_t *colours = census.colours();
    int count = census.count();
    // There are only 256 greys, so an image with more colours than that cannot be all grey, and
    // the first 256 need not settle it.
    bool grey = !census.overflowed(), blackWhite = !census.overflowed();
    for (int i = 0; i < count; ++i) {
        const uint8_t *c = colours + 3 * i;
        grey = grey && c[0] == c[1] && c[1] == c[2];
        // grey already includes this colour, so testing one channel is enough: 255,255,255 keeps
        // blackWhite, while 128,128,128 clears it and leaves grey set.
        blackWhite = blackWhite && grey && (c[0] == 0 || c[0] == 255);
    }
    std::string has = census.overflowed() ? "more than 256 colours"
                                          : std::to_string(count) + " colours";
    switch (target) {
    case Target::Pgm:
    case Target::PcxGray256:
        if (!grey)
            return FailInput(failure, "refused: the image has colours other than grey (" + has +
                                          "); " + Holder(target) + " holds grey levels only");
        out->form = PixelForm::Gray8;
        return true;
    case Target::Pbm:
    case Target::PcxBlackWhite:
        if (!blackWhite) {
            return FailInput(failure, "refused: the image has colours other than black and white (" +
                                          has + "); " + Holder(target) + " holds black and white only");
        }
        out->form = PixelForm::Bilevel;
        return true;
    case Target::PcxIndexed256:
    case Target::PcxIndexed16: {
        int room = target == Target::PcxIndexed16 ? 16 : 256;
        if (census.overflowed() || count > room) {
            return FailInput(failure, "refused: the image has " + has + "; " + TargetName(target) +
                                          " holds " + std::to_string(room) +
                                          " (keep them with truecolor24, or .png)");
        }
        // The 16-colour target is planned as one index byte per pixel too; only the palette count
        // tells it apart here. Entries after count stay zero from the memset above.
        out->form = PixelForm::Indexed8;
        out->paletteCount = count;
        memcpy(out->palette, colours, 3 * count);
        return true;
    }
    default:
        return FailInput(failure, "refused: no colour count helps this output");
    }
}

CensusMapper::CensusMapper(const ImageInfo &source, const ImageInfo &target,
                           const ColourCensus &census)
    : toRgb_(source, RgbOf(source)), census_(census), to_(target.form), width_(source.width),
      rgb_(RowBytes(RgbOf(source)))
{
    for (int i = 0; i < 256; ++i) {
        const uint8_t *c = census.colours() + 3 * (i < census.count() ? i : 0);
        // The table is indexed by order of appearance, not by brightness: if white comes first,
        // index 0 maps to bit 1 for a bilevel target and to 255 for grey. Slots past the count
        // repeat the first colour's level and are not reached by counted colours.
        value_[i] = to_ == PixelForm::Indexed8 ? (uint8_t)i
                    : to_ == PixelForm::Gray8  ? c[0]
                                               : (uint8_t)(c[0] == 255);
    }
}

// Although const, this writes the shared scratch row rgb_, so one mapper must not convert two rows
// at the same time.
void CensusMapper::Convert(const uint8_t *in, uint8_t *out) const
{
    const uint8_t *rgb = in;
    if (!toRgb_.identity()) {
        toRgb_.Convert(in, rgb_.data());
        rgb = rgb_.data();
    }
    // Every colour of the image has been counted: its index is in the census's table.
    if (to_ == PixelForm::Bilevel) {
        // The pixels are OR-ed in, so old bits must be cleared first. The leftmost pixel is the
        // highest bit: x = 10 sets bit 5 of byte 1.
        memset(out, 0, RowBytes(PixelForm::Bilevel, width_));
        for (int x = 0; x < width_; ++x, rgb += 3)
            out[x >> 3] |= (uint8_t)(value_[census_.IndexOf(ColourAt(rgb))] << (7 - (x & 7)));
        return;
    }
    for (int x = 0; x < width_; ++x, rgb += 3)
        out[x] = value_[census_.IndexOf(ColourAt(rgb))];
}
