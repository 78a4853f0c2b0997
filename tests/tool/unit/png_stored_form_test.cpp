// The forms a PNG writer may store rows in: the chain for each row form, and every
// stored row read back (by the test's own unpacking) to the same pixels, at odd widths.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/q32pcx/formats/png/png_stored_form.h"

namespace {

// Both sides of the comparison are brought to this 8-bit colour: StoredPixel unpacks what was
// written and SourcePixel what was given, so forms as different as 1-bit grey and 32-bit colour
// can be compared with one operator==.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

std::vector<PngStoredForm> Forms(const ImageInfo &info)
{
    // PngStoredForms fills an array the caller provides and returns how many entries it used; only
    // those are copied, so a source with no stored form gives an empty vector.
    PngStoredForm forms[pngStoredFormsMax];
    int count = PngStoredForms(info, forms);
    return std::vector<PngStoredForm>(forms, forms + count);
}

// The palette's entries are not set here, only their number: a test that reads colours through
// info.palette must fill it first.
ImageInfo Image(PixelForm form, int width, int paletteCount = 0)
{
    ImageInfo info;
    info.form = form;
    info.width = width;
    info.height = 1;
    info.paletteCount = paletteCount;
    return info;
}

// Sample x (of samples per pixel) of a stored row, depth bits each, first in the high bits.
unsigned Sample(const std::vector<uint8_t> &out, int depth, size_t index)
{
    // Depth 2, index 5: bit 10 lies in byte 1, the shift is 8 - 2 - 2 = 4, and the mask 3 keeps
    // bits 5 and 4. This holds for depths 1, 2, 4 and 8, where no sample crosses a byte; 16-bit
    // rows are read by their own test.
    size_t bit = index * (size_t)depth;
    return (out[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

Rgb StoredPixel(const ImageInfo &info, PngStoredForm form, bool bgr, const std::vector<uint8_t> &out, int x)
{
    switch (form.colorType) {
    case 0: {
        // Stretches the sample to 0..255: at depth 1 the values become 0 and 255, at depth 8 they
        // stay as they are.
        unsigned v = Sample(out, form.depth, (size_t)x) * 255 / ((1u << form.depth) - 1);
        return {(uint8_t)v, (uint8_t)v, (uint8_t)v};
    }
    case 3: {
        // The index is resolved through the source's palette, so colours are compared, not index
        // values.
        const uint8_t *p = info.palette + 3 * Sample(out, form.depth, (size_t)x);
        return {p[0], p[1], p[2]};
    }
    default: {
        // Types 2 and 6 are read as 8-bit samples, 3 or 4 bytes a pixel. The alpha check is an
        // EXPECT because a function that returns a value cannot use ASSERT.
        int step = form.colorType == 6 ? 4 : 3;
        const uint8_t *p = out.data() + (size_t)x * step;
        if (step == 4) {
            EXPECT_EQ(p[3], 255) << "alpha at " << x;
        }
        // The bgr order swaps only the first and third bytes; alpha stays fourth in both.
        return bgr ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
    }
    }
}

Rgb SourcePixel(const ImageInfo &info, const std::vector<uint8_t> &row, int x)
{
    switch (info.form) {
    case PixelForm::Bilevel: {
        // The leftmost pixel is the high bit and a set bit is white: x = 9 reads byte 1 shifted
        // right by 6.
        uint8_t v = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
        return {v, v, v};
    }
    case PixelForm::Gray8:
        return {row[x], row[x], row[x]};
    case PixelForm::Indexed8: {
        const uint8_t *p = info.palette + 3 * row[x];
        return {p[0], p[1], p[2]};
    }
    default:
        return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    }
}

}  // namespace

// The order within a chain counts too, as forms are compared index by index. Palette sizes sit on
// both sides of each limit: 4 entries still fit 2 bits, 5 need 4 bits, and 17 need 8.
TEST(PngStoredForms, NearestFirstThenWiderOnesThatHoldEveryPixel)
{
    using F = std::vector<PngStoredForm>;
    struct Case {
        PixelForm form;
        int entries;
        F forms;
    } cases[] = {
        {PixelForm::Bilevel, 0, F{{0, 1}, {0, 8}, {2, 8}}},
        {PixelForm::Gray8, 0, F{{0, 8}, {2, 8}}},
        {PixelForm::Indexed8, 1, F{{3, 1}, {3, 2}, {3, 4}, {3, 8}, {2, 8}}},
        {PixelForm::Indexed8, 2, F{{3, 1}, {3, 2}, {3, 4}, {3, 8}, {2, 8}}},
        {PixelForm::Indexed8, 3, F{{3, 2}, {3, 4}, {3, 8}, {2, 8}}},
        {PixelForm::Indexed8, 4, F{{3, 2}, {3, 4}, {3, 8}, {2, 8}}},
        {PixelForm::Indexed8, 5, F{{3, 4}, {3, 8}, {2, 8}}},
        {PixelForm::Indexed8, 16, F{{3, 4}, {3, 8}, {2, 8}}},
        {PixelForm::Indexed8, 17, F{{3, 8}, {2, 8}}},
        {PixelForm::Indexed8, 256, F{{3, 8}, {2, 8}}},
        {PixelForm::Rgb24, 0, F{{2, 8}, {6, 8}}},
        {PixelForm::Gray16, 0, F{{0, 16}, {2, 16}}},
        {PixelForm::Rgb48, 0, F{{2, 16}, {6, 16}}},
        {PixelForm::Rgb565, 0, F{}},
    };
    for (const Case &c : cases) {
        F got = Forms(Image(c.form, 5, c.entries));
        // Fatal, because the loop below indexes both lists by the size of got.
        ASSERT_EQ(got.size(), c.forms.size()) << PixelFormName(c.form) << " " << c.entries;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.forms[i]) << PixelFormName(c.form) << " " << c.entries << " form " << i;
    }
}

TEST(PngStoreRow, EveryStoredFormReadsBackToTheSamePixels)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(1511);
    struct Source {
        PixelForm form;
        int entries;
    } sources[] = {{PixelForm::Bilevel, 0}, {PixelForm::Gray8, 0},    {PixelForm::Indexed8, 2},
                   {PixelForm::Indexed8, 3}, {PixelForm::Indexed8, 16}, {PixelForm::Indexed8, 200},
                   {PixelForm::Rgb24, 0}};
    for (const Source &s : sources)
        for (int width : {1, 2, 7, 8, 9, 15, 16, 17, 333}) {
            ImageInfo info = Image(s.form, width, s.entries);
            // Without palette entries this loop does not run.
            for (int i = 0; i < 3 * s.entries; ++i)
                info.palette[i] = (uint8_t)random();
            std::vector<uint8_t> row(RowBytes(info));
            // Indices stay below the entry count, so the narrowest form offered can hold them. The
            // remainder is taken only for Indexed8, whose counts here are above zero; the other
            // sources have 0 entries and would divide by it.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = (uint8_t)(s.form == PixelForm::Indexed8 ? random() % s.entries : random());
            for (PngStoredForm form : Forms(info))
                for (bool bgr : {false, true}) {
                    // One byte beyond the row, which must stay as it was.
                    std::vector<uint8_t> out(PngStoredRowBytes(form, (uint64_t)width) + 1, 0xA5);
                    PngStoreRow(info, form, bgr, row.data(), out.data());
                    EXPECT_EQ(out.back(), 0xA5);
                    for (int x = 0; x < width; ++x)
                        ASSERT_TRUE(StoredPixel(info, form, bgr, out, x) == SourcePixel(info, row, x))
                            << PixelFormName(s.form) << " " << s.entries << " width " << width << " as "
                            << form.colorType << "/" << form.depth << (bgr ? " bgr" : "") << " x " << x;
                }
        }
}

// StoredPixel handles no 16-bit samples, so this test compares sample by sample instead of pixel
// by pixel.
TEST(PngStoreRow, SixteenBitRowsKeepEverySampleInEitherByteOrder)
{
    std::mt19937 random(2207);
    for (PixelForm source : {PixelForm::Gray16, PixelForm::Rgb48})
        for (int width : {1, 3, 17}) {
            ImageInfo info = Image(source, width);
            const int channels = source == PixelForm::Rgb48 ? 3 : 1;
            std::vector<uint8_t> row(RowBytes(info));
            for (uint8_t &byte : row)
                byte = (uint8_t)random();
            for (PngStoredForm form : Forms(info))
                for (bool platform : {false, true}) {
                    // Samples in each stored pixel: 1 for type 0, 4 for type 6 and 3 for type 2.
                    const int stored = form.colorType == 0 ? 1 : form.colorType == 6 ? 4 : 3;
                    std::vector<uint8_t> out(PngStoredRowBytes(form, (uint64_t)width) + 1, 0xA5);
                    // Two bytes a sample plus the guard byte: width 3 as type 6 gives 3 * 2 * 4 +
                    // 1 = 25. It is fatal because the reads below rely on this size.
                    ASSERT_EQ(out.size(), (size_t)width * 2 * stored + 1);
                    PngStoreRow(info, form, platform, row.data(), out.data());
                    EXPECT_EQ(out.back(), 0xA5);
                    for (int x = 0; x < width; ++x)
                        for (int c = 0; c < stored; ++c) {
                            const uint8_t *p = out.data() + 2 * ((size_t)x * stored + c);
                            // With platform set the low byte comes first, otherwise the high byte;
                            // the source row is read high byte first in both cases.
                            unsigned got = platform ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
                            // A grey source has one sample, which each stored channel must repeat.
                            // For c == 3 this points beyond the pixel's own three samples, but the
                            // line below then expects opaque alpha, 0xFFFF, and does not read
                            // through it.
                            const uint8_t *q = row.data() + 2 * ((size_t)x * channels + (channels == 1 ? 0 : c));
                            unsigned wanted = c == 3 ? 0xFFFF : (unsigned)(q[0] << 8 | q[1]);
                            ASSERT_EQ(got, wanted) << PixelFormName(source) << " width " << width << " as "
                                                   << form.colorType << (platform ? " platform" : "") << " x "
                                                   << x << " sample " << c;
                        }
                }
        }
}
