// The streaming reductions: luma, threshold, 1-bit error diffusion, 16 to 8 bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tools/q32pcx/image/tone_rows.h"

namespace {

// Pixel 0 is the high bit of byte 0, so x = 9 reads byte 1 shifted right by 6.
int Bit(const std::vector<uint8_t> &bits, int x) { return bits[x >> 3] >> (7 - (x & 7)) & 1; }

// Stops at width, so padding bits in the last byte are not counted.
int WhiteCount(const std::vector<uint8_t> &bits, int width)
{
    int white = 0;
    for (int x = 0; x < width; ++x)
        white += Bit(bits, x);
    return white;
}

}  // namespace

TEST(Luma601, WeightsAndRounding)
{
    // The pair 1,123,0 and 1,122,0 pins the rounding: 299 + 72201 = 72500 is a half and goes up to
    // 73, while 299 + 71614 = 71913 gives 72.
    struct Case {
        int r, g, b, grey;
    } cases[] = {
        {0, 0, 0, 0},     {255, 255, 255, 255}, {255, 0, 0, 76},   {0, 255, 0, 150},
        {0, 0, 255, 29},  {1, 123, 0, 73},      {1, 122, 0, 72},   {100, 100, 100, 100},
        {200, 10, 30, 69},  // 59800 + 5870 + 3420 = 69090
    };
    for (const Case &c : cases)
        EXPECT_EQ(Luma601(c.r, c.g, c.b), c.grey) << c.r << "," << c.g << "," << c.b;
    uint8_t rgb[] = {255, 0, 0, 1, 123, 0, 7, 7, 7};
    uint8_t grey[3];
    LumaRow(rgb, grey, 3);
    EXPECT_EQ(grey[0], 76);
    EXPECT_EQ(grey[1], 73);
    EXPECT_EQ(grey[2], 7);
}

TEST(ThresholdRow, AtOrAboveIsWhiteAndPaddingStaysClear)
{
    // At threshold 128 the first eight pixels give 0, 0, 1, 1, 1, 1, 0, 1, and the ninth sets the
    // high bit of the second byte. At 0 even a grey of 0 is white.
    const uint8_t grey[] = {0, 127, 128, 129, 255, 128, 64, 200, 128};  // 9 pixels: 2 bytes
    struct Case {
        int threshold;
        uint8_t first, second;
    } cases[] = {
        {128, 0b00111101, 0b10000000},
        {0, 0xFF, 0x80},
        {255, 0b00001000, 0},
        {129, 0b00011001, 0},
    };
    for (const Case &c : cases) {
        // Starts with stray bits set, so a row that only set bits without clearing the others
        // would fail.
        std::vector<uint8_t> bits(2, 0xAA);
        ThresholdRow(grey, bits.data(), 9, c.threshold);
        EXPECT_EQ(bits[0], c.first) << c.threshold;
        EXPECT_EQ(bits[1], c.second) << c.threshold;
    }
}

TEST(BilevelDither, TwoLevelImageComesBackExactly)
{
    const int width = 333, height = 9;
    // One dither serves all rows of an image in order, as the error is carried on from row to row.
    // Levels 0 and 255 leave no error, so these pixels must come back unchanged.
    BilevelDither dither(width);
    std::srand(7);
    for (int y = 0; y < height; ++y) {
        std::vector<uint8_t> grey(width), bits((width + 7) / 8, 0xFF);
        for (uint8_t &g : grey)
            g = (std::rand() & 1) ? 255 : 0;
        dither.MapRow(grey.data(), bits.data());
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(Bit(bits, x), grey[x] ? 1 : 0) << x << "," << y;
        // 333 pixels take 42 bytes, or 336 bits, so the low 3 bits of the last byte are padding.
        EXPECT_EQ(bits.back() & 0x07, 0) << "bits behind the last pixel";
    }
}

TEST(BilevelDither, FlatGreyBecomesItsShareOfWhite)
{
    // Error diffusion keeps the mean: a flat level L gives about L / 255 white pixels,
    // where a threshold would give all or nothing.
    const int width = 101, height = 40;
    for (int level : {32, 64, 128, 192}) {
        // A new dither for each level, so that no error left from the last one shifts the mean.
        BilevelDither dither(width);
        std::vector<uint8_t> grey(width, (uint8_t)level), bits((width + 7) / 8);
        int white = 0;
        for (int y = 0; y < height; ++y) {
            dither.MapRow(grey.data(), bits.data());
            white += WhiteCount(bits, width);
        }
        double share = (double)white / (width * height);
        // Of 4040 pixels, level 64 should give about 1014 white; the tolerance allows some 40
        // either way.
        EXPECT_NEAR(share, level / 255.0, 0.01) << level;
    }
}

TEST(Samples16To8, NearestOfTheScale)
{
    // 65535 / 255 = 257: every output is the 8-bit value nearest v / 257 (257 is odd:
    // there are no halves).
    std::vector<uint8_t> bigEndian(2 * 65536), out(65536);
    for (unsigned v = 0; v < 65536; ++v) {
        bigEndian[2 * v] = (uint8_t)(v >> 8);
        bigEndian[2 * v + 1] = (uint8_t)v;
    }
    Samples16To8(bigEndian.data(), out.data(), 65536);
    for (unsigned v = 0; v < 65536; ++v) {
        // Twice the distance below 257 means at most 128 away: 128 goes to 0 and 129 to 1, each
        // exactly 128 off.
        int distance = std::abs((int)v - 257 * out[v]);
        ASSERT_LT(2 * distance, 257) << v;
    }
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[128], 0);
    EXPECT_EQ(out[129], 1);
    EXPECT_EQ(out[257 * 200], 200);
    EXPECT_EQ(out[65535], 255);
}
