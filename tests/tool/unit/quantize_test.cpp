// --colors: the histogram of the first pass and the palette chosen from it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "tools/q32pcx/convert/quantize.h"

namespace {

// Keys are 0xRRGGBB. The ordered map lets two histograms be compared with == whatever order
// ForEach visits them in, and the sum would join a colour reported more than once.
std::map<uint32_t, uint64_t> Contents(const ColourHistogram &histogram)
{
    std::map<uint32_t, uint64_t> contents;
    histogram.ForEach([&](uint32_t colour, uint32_t pixels) { contents[colour] += pixels; });
    return contents;
}

// A smooth image of many colours: two gradients and a ripple.
std::vector<uint8_t> Smooth(int width, int height)
{
    std::vector<uint8_t> rgb(3 * (size_t)width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &rgb[3 * ((size_t)y * width + x)];
            // Red spans 0 to 255 across the width and green does so down the height; both sides
            // must be at least 2, or the divisor is zero.
            p[0] = (uint8_t)(x * 255 / (width - 1));
            p[1] = (uint8_t)(y * 255 / (height - 1));
            // The ripple stays within 28 and 228, so the cast cannot wrap.
            p[2] = (uint8_t)(128 + 100 * std::sin((x + y) / 9.0));
        }
    return rgb;
}

// The PSNR of the plain mapping of an image to a palette.
double Psnr(const std::vector<uint8_t> &rgb, int width, int height, const Palette &palette)
{
    PaletteRemap remap(palette, width, false);
    std::vector<uint8_t> indices(width);
    double squared = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = &rgb[3 * (size_t)y * width];
        remap.MapRow(row, indices.data());
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // The bytes are promoted to int before the subtraction, so a negative difference
                // keeps its value.
                double d = row[3 * x + c] - palette.rgb[3 * indices[x] + c];
                squared += d * d;
            }
    }
    // The error is averaged over all samples, three a pixel, and a higher result means a closer
    // match: a mean squared error of 65.025 gives 10 * log10(1000) = 30 dB.
    return 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * width * height)));
}

// Builds levels cubed evenly spaced colours. Levels must be at least 2 for the divisor and at most
// 6 for the 8-bit indices Psnr uses: 6 gives 216 entries, 7 would give 343.
Palette Cube(int levels)
{
    Palette palette;
    for (int r = 0; r < levels; ++r)
        for (int g = 0; g < levels; ++g)
            for (int b = 0; b < levels; ++b) {
                uint8_t *entry = &palette.rgb[3 * palette.count++];
                // With 4 levels a channel takes the values 0, 85, 170 and 255.
                entry[0] = (uint8_t)(r * 255 / (levels - 1));
                entry[1] = (uint8_t)(g * 255 / (levels - 1));
                entry[2] = (uint8_t)(b * 255 / (levels - 1));
            }
    return palette;
}

}  // namespace

TEST(ColourHistogram, CountsEveryColourAndItsPixels)
{
    // The second AddRow takes only the first two pixels, so 1, 2, 3 is counted 3 + 2 = 5 times.
    // count() is the number of distinct colours, 3, not of the 7 pixels.
    const uint8_t row[] = {1, 2, 3, 1, 2, 3, 9, 9, 9, 1, 2, 3, 255, 0, 0};
    ColourHistogram histogram;
    histogram.AddRow(row, 5);
    histogram.AddRow(row, 2);
    EXPECT_TRUE(histogram.exact());
    std::map<uint32_t, uint64_t> expected = {{0x010203, 5}, {0x090909, 1}, {0xFF0000, 1}};
    EXPECT_EQ(Contents(histogram), expected);
    EXPECT_EQ(histogram.count(), 3);
}

TEST(ColourHistogram, TooManyColoursAreRoundedNotDropped)
{
    // 4096 colours into room for 100: bits are dropped until they fit; every pixel is
    // still counted and black and white stay what they are.
    ColourHistogram histogram(100);
    std::vector<uint8_t> row(3 * 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            row[3 * x] = (uint8_t)(x * 4);
            row[3 * x + 1] = (uint8_t)(y * 4);
            row[3 * x + 2] = (uint8_t)((x + y) * 2);
        }
        // One black and one white pixel in each of the 64 rows. The checks below ask for at least
        // 64 because neighbouring colours may be rounded into the same entries.
        row[0] = row[1] = row[2] = 0;
        row[189] = row[190] = row[191] = 255;
        histogram.AddRow(row.data(), 64);
    }
    EXPECT_FALSE(histogram.exact());
    EXPECT_LE(histogram.count(), 100);
    std::map<uint32_t, uint64_t> contents = Contents(histogram);
    uint64_t pixels = 0;
    for (const auto &[colour, count] : contents)
        pixels += count;
    // Rounding may join entries but must not lose a pixel. This sum comes before the lookups
    // below, since operator[] inserts a missing colour with a count of 0.
    EXPECT_EQ(pixels, 64u * 64u);
    EXPECT_GE(contents[0x000000], 64u);
    EXPECT_GE(contents[0xFFFFFF], 64u);
}

TEST(ColourHistogram, MergedHistogramsCountAsOneOfAllTheRows)
{
    // --shared: each image's histogram merged into the set's gives the counts of one
    // histogram of every row; a smaller set's is rounded as one of its size would be.
    std::vector<uint8_t> first = Smooth(40, 30), second = Smooth(30, 40);
    // The default room holds all colours exactly; 200 is too small and forces rounding, which is
    // what the check of exact() against room > 200 expects.
    for (int room : {ColourHistogram::defaultMaxEntries, 200}) {
        // a and b have the default room in both rounds, so any rounding to 200 happens while
        // merging, not before.
        ColourHistogram a, b, merged(room), whole(room);
        for (int y = 0; y < 30; ++y)
            a.AddRow(&first[3 * (size_t)y * 40], 40);
        for (int y = 0; y < 40; ++y)
            b.AddRow(&second[3 * (size_t)y * 30], 30);
        for (const ColourHistogram *one : {&a, &b})
            one->ForEach([&](uint32_t colour, uint32_t pixels) { merged.AddColour(colour, pixels); });
        for (int y = 0; y < 30; ++y)
            whole.AddRow(&first[3 * (size_t)y * 40], 40);
        for (int y = 0; y < 40; ++y)
            whole.AddRow(&second[3 * (size_t)y * 30], 30);
        SCOPED_TRACE(room);
        EXPECT_EQ(merged.exact(), room > 200);
        // merged receives colours with their counts in the order ForEach gives them, whole
        // receives pixels in row order: the final rounding must not depend on the order of
        // arrival.
        EXPECT_EQ(merged.droppedBits(), whole.droppedBits());
        EXPECT_EQ(Contents(merged), Contents(whole));
    }
}

TEST(ChoosePalette, FewColoursAreKeptAsTheyAre)
{
    std::mt19937 random(5);
    std::set<uint32_t> colours;
    // The set ignores repeated draws, so the loop runs until there are 200 distinct colours.
    while (colours.size() < 200)
        colours.insert(random() & 0xFFFFFF);
    std::vector<uint8_t> row;
    for (uint32_t colour : colours)
        row.insert(row.end(), {(uint8_t)(colour >> 16), (uint8_t)(colour >> 8), (uint8_t)colour});
    ColourHistogram histogram;
    histogram.AddRow(row.data(), (int)colours.size());
    // A limit equal to the number of colours is the edge: 200 colours must still be kept unchanged
    // at 200.
    for (int maxColors : {200, 256}) {
        ChosenPalette chosen;
        FileFailure failure;
        ASSERT_TRUE(ChoosePalette(histogram, maxColors, &chosen, &failure)) << failure.message;
        EXPECT_TRUE(chosen.imageColours);
        ASSERT_EQ(chosen.palette.count, 200);
        // Compared as sets, because the palette's order is free. A repeated entry would leave got
        // smaller than colours and fail.
        std::set<uint32_t> got;
        for (int i = 0; i < 200; ++i)
            got.insert((uint32_t)chosen.palette.rgb[3 * i] << 16 |
                       (uint32_t)chosen.palette.rgb[3 * i + 1] << 8 | chosen.palette.rgb[3 * i + 2]);
        EXPECT_EQ(got, colours);
    }
}

TEST(ChoosePalette, ManyColoursGoThroughTheQuantizer)
{
    const int width = 160, height = 120;
    std::vector<uint8_t> rgb = Smooth(width, height);
    ColourHistogram histogram;
    for (int y = 0; y < height; ++y)
        histogram.AddRow(&rgb[3 * (size_t)y * width], width);
    // With 256 colours or fewer the larger case could keep the image's own colours, and the check
    // that imageColours is false would not hold.
    ASSERT_GT(histogram.count(), 256);
    // The chosen palette fits the image better than a uniform cube of as many levels or
    // more: 2 × 2 × 2 = 8 against 16 colours, 6 × 6 × 6 = 216 against 256.
    struct Case {
        int maxColors, cubeLevels;
    } cases[] = {{16, 2}, {256, 6}};
    // Carries the PSNR from case to case, so the cases must stay in order of rising maxColors: 256
    // colours have to beat 16.
    double previous = 0;
    for (const Case &c : cases) {
        ChosenPalette chosen;
        FileFailure failure;
        bool chosenOk = ChoosePalette(histogram, c.maxColors, &chosen, &failure);
        // Without a quantizer the call must fail and say so; there is no palette to measure then.
        if (!QuantizerAvailable()) {
            EXPECT_FALSE(chosenOk);
            EXPECT_NE(failure.message.find("not available"), std::string::npos) << failure.message;
            continue;
        }
        ASSERT_TRUE(chosenOk) << failure.message;
        EXPECT_FALSE(chosen.imageColours);
        ASSERT_GE(chosen.palette.count, 2);
        ASSERT_LE(chosen.palette.count, c.maxColors);
        double psnr = Psnr(rgb, width, height, chosen.palette);
        double cube = Psnr(rgb, width, height, Cube(c.cubeLevels));
        EXPECT_GT(psnr, cube) << c.maxColors << " colours";
        EXPECT_GT(psnr, previous) << c.maxColors << " colours";
        previous = psnr;
    }
}

TEST(ChoosePalette, TakesAsManyColoursAsTheHistogramHolds)
{
    // The quantizer's memory follows the colours there are: many thousands of colours
    // fit a 32-bit process too, up to the histogram's whole table.
    if (!QuantizerAvailable())
        GTEST_SKIP() << "this build has no libimagequant";
    for (int count : {22000, 60000, ColourHistogram::defaultMaxEntries}) {
        // count distinct colours (an odd multiplier permutes 24-bit values), in rows of 1000.
        const int width = 1000, height = (count + width - 1) / width;
        std::vector<uint8_t> rgb(3 * (size_t)width * height);
        for (size_t i = 0; i < (size_t)width * height; ++i) {
            // The product wraps at 32 bits and the mask keeps its low 24, so this is a
            // multiplication modulo 2^24, which an odd factor makes reversible: different i below
            // count give different colours.
            uint32_t colour = (uint32_t)(i % (size_t)count) * 2654435761u & 0xFFFFFF;
            rgb[3 * i] = (uint8_t)(colour >> 16);
            rgb[3 * i + 1] = (uint8_t)(colour >> 8);
            rgb[3 * i + 2] = (uint8_t)colour;
        }
        ColourHistogram histogram;
        for (int y = 0; y < height; ++y)
            histogram.AddRow(&rgb[3 * (size_t)y * width], width);
        // Confirms the input before the palette is judged: nothing was rounded and the histogram
        // holds exactly count colours.
        ASSERT_TRUE(histogram.exact());
        ASSERT_EQ(histogram.count(), count);
        ChosenPalette chosen;
        FileFailure failure;
        ASSERT_TRUE(ChoosePalette(histogram, 256, &chosen, &failure))
            << count << " colours: " << failure.message;
        EXPECT_EQ(chosen.palette.count, 256) << count << " colours";
        // Cube(4) has 64 colours, a floor that 256 chosen ones must beat.
        EXPECT_GT(Psnr(rgb, width, height, chosen.palette), Psnr(rgb, width, height, Cube(4)))
            << count << " colours";
    }
}
