/*
 * Reduces rows to palette indices, grey or black and white when the user has asked for a loss of
 * colour. PlanReduction chooses one stage from the options and describes the image it yields;
 * ChainTransforms can then join it to a second transform that takes the reduced rows on to the
 * final form. The stages keep scratch rows, and some keep dithering state, behind a const Convert,
 * so a stage serves one image, one row at a time and from the top down.
 */
#include "tools/q32pcx/convert/convert_reduce.h"

#include <cstring>
#include <vector>

#include "tools/q32pcx/convert/quantize.h"
#include "tools/q32pcx/image/tone_rows.h"

// Each hint starts with "; " so that it can follow another message directly, and targets without a
// hint give an empty string, which can be appended without a test.
std::string ReductionHint(Target target)
{
    switch (target) {
    case Target::PcxIndexed256:
        return "; to reduce the colours, use --colors 256 (or --palette FILE)";
    case Target::PcxIndexed16:
        return "; to reduce the colours, use --colors 16";
    case Target::PcxGray256:
    case Target::Pgm:
        return "; to make it grey, use --grey";
    case Target::PcxBlackWhite:
    case Target::Pbm:
        return "; to make it black and white, use --threshold 128 or --dither fs";
    default:
        return "";
    }
}

// ---- the stages ----------------------------------------------------------------------------

namespace {

// Any source row as grey: luma of RGB and of palette entries, 1-bit expanded.
class GreyRows {
public:
    explicit GreyRows(const ImageInfo &source) : form_(source.form), width_(source.width)
    {
        // The luma of each palette entry is worked out once, so an indexed row costs one lookup
        // per pixel. All 256 entries are read, whatever the palette count; for grey input the
        // table maps each value to itself.
        for (int v = 0; v < 256; ++v)
            table_[v] = form_ == PixelForm::Indexed8
                            ? Luma601(source.palette[3 * v], source.palette[3 * v + 1],
                                      source.palette[3 * v + 2])
                            : (uint8_t)v;
    }
    void Convert(const uint8_t *in, uint8_t *grey) const
    {
        switch (form_) {
        case PixelForm::Rgb24:
            LumaRow(in, grey, width_);
            return;
        case PixelForm::Bilevel:
            // The leftmost pixel is the highest bit: x = 10 tests mask 0x20 of byte 1. A set bit
            // is white.
            for (int x = 0; x < width_; ++x)
                grey[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            return;
        default:
            for (int x = 0; x < width_; ++x)
                grey[x] = table_[in[x]];
            return;
        }
    }

private:
    PixelForm form_;
    int width_;
    uint8_t table_[256];
};

class GreyStage : public RowTransform {
public:
    explicit GreyStage(const ImageInfo &source) : grey_(source) {}
    bool identity() const override { return false; }
    void Convert(const uint8_t *in, uint8_t *out) const override { grey_.Convert(in, out); }

private:
    GreyRows grey_;
};

// Works in two steps: the row becomes grey in row_, then bits in out. A threshold of 0 or more
// judges each pixel alone, while error diffusion carries rounding errors onward, so its rows must
// come in order and none twice.
class BilevelStage : public RowTransform {
public:
    BilevelStage(const ImageInfo &source, int threshold)
        : grey_(source), threshold_(threshold), dither_(source.width), row_((size_t)source.width),
          width_(source.width) {}
    bool identity() const override { return false; }
    void Convert(const uint8_t *in, uint8_t *out) const override
    {
        grey_.Convert(in, row_.data());
        if (threshold_ >= 0)
            ThresholdRow(row_.data(), out, width_, threshold_);
        else
            dither_.MapRow(row_.data(), out);
    }

private:
    GreyRows grey_;
    int threshold_;  // -1: error diffusion
    mutable BilevelDither dither_;
    mutable std::vector<uint8_t> row_;
    int width_;
};

class PaletteStage : public RowTransform {
public:
    // The remapper takes RGB only, so other forms need a converter and a scratch row; RGB sources
    // leave rgb_ empty and are read in place.
    PaletteStage(const ImageInfo &source, const Palette &palette, bool dither)
        : remap_(palette, source.width, dither), rgbSource_(source.form == PixelForm::Rgb24)
    {
        ImageInfo rgb = source;
        rgb.form = PixelForm::Rgb24;
        toRgb_ = std::make_unique<RowConverter>(source, rgb);
        if (!rgbSource_)
            rgb_.resize(RowBytes(rgb));
    }
    bool identity() const override { return false; }
    void Convert(const uint8_t *in, uint8_t *out) const override
    {
        const uint8_t *rgb = in;
        if (!rgbSource_) {
            toRgb_->Convert(in, rgb_.data());
            rgb = rgb_.data();
        }
        remap_.MapRow(rgb, out);
    }

private:
    // Mutable because MapRow is called from the const Convert.
    mutable PaletteRemap remap_;
    bool rgbSource_;
    std::unique_ptr<RowConverter> toRgb_;
    mutable std::vector<uint8_t> rgb_;
};

// Owns both transforms and runs them one after the other. middle_ holds a row as the first one
// writes it, so bytes must be that form's row size, not the source's or the output's.
class Chain : public RowTransform {
public:
    Chain(std::unique_ptr<RowTransform> first, std::unique_ptr<RowTransform> second, size_t bytes)
        : first_(std::move(first)), second_(std::move(second)), middle_(bytes) {}
    bool identity() const override { return false; }
    void Convert(const uint8_t *in, uint8_t *out) const override
    {
        // With nothing left for the second transform to do, the first writes straight to out and
        // saves a copy.
        if (second_->identity()) {
            first_->Convert(in, out);
            return;
        }
        first_->Convert(in, middle_.data());
        second_->Convert(middle_.data(), out);
    }

private:
    std::unique_ptr<RowTransform> first_, second_;
    mutable std::vector<uint8_t> middle_;
};

}  // namespace

// The palette is tried first, then black and white; grey is what remains, so call this only when
// some reduction was asked for. palette is read in the first case alone.
std::unique_ptr<RowTransform> PlanReduction(const ReduceOptions &options, const ImageInfo &source,
                                            const Palette &palette, ImageInfo *reduced)
{
    *reduced = source;
    reduced->paletteCount = 0;
    std::memset(reduced->palette, 0, sizeof reduced->palette);
    if (options.ToPalette()) {
        reduced->form = PixelForm::Indexed8;
        reduced->paletteCount = palette.count;
        // The source's palette was cleared above, so entries past palette.count are zero. The
        // count must not exceed what the image's palette can hold.
        std::memcpy(reduced->palette, palette.rgb, 3 * (size_t)palette.count);
        return std::make_unique<PaletteStage>(source, palette,
                                              options.dither != ReduceOptions::Dither::None);
    }
    if (options.ToBilevel()) {
        reduced->form = PixelForm::Bilevel;
        // A threshold of -1 passes through unchanged and selects error diffusion in the stage.
        return std::make_unique<BilevelStage>(source, options.threshold);
    }
    reduced->form = PixelForm::Gray8;
    return std::make_unique<GreyStage>(source);
}

// Takes over both transforms; middleRowBytes is the row size of the reduced image that
// PlanReduction described.
std::unique_ptr<RowTransform> ChainTransforms(std::unique_ptr<RowTransform> first,
                                              std::unique_ptr<RowTransform> second,
                                              size_t middleRowBytes)
{
    return std::make_unique<Chain>(std::move(first), std::move(second), middleRowBytes);
}
