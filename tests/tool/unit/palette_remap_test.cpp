// Remapping to a fixed palette: the nearest entry, exact colours kept, dithering.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <vector>

#include "tools/q32pcx/convert/palette_remap.h"

namespace {

Palette RandomPalette(std::mt19937 &random, int count)
{
    Palette palette;
    palette.count = count;
    for (int i = 0; i < 3 * count; ++i)
        palette.rgb[i] = (uint8_t)random();
    return palette;
}

int BruteNearest(const Palette &palette, int r, int g, int b)
{
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < palette.count; ++i) {
        int dr = palette.rgb[3 * i] - r, dg = palette.rgb[3 * i + 1] - g, db = palette.rgb[3 * i + 2] - b;
        int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

}  // namespace

TEST(PaletteRemap, NearestMatchesAFullSearch)
{
    std::mt19937 random(16);
    for (int count : {1, 2, 3, 16, 100, 256}) {
        Palette palette = RandomPalette(random, count);
        // Duplicate entries and close pairs: the lower index wins a tie.
        if (count >= 16) {
            for (int c = 0; c < 3; ++c) {
                palette.rgb[3 * 9 + c] = palette.rgb[3 * 4 + c];
                palette.rgb[3 * 11 + c] = (uint8_t)(palette.rgb[3 * 10 + c] ^ 1);
            }
        }
        PaletteRemap remap(palette, 1, false);
        for (int n = 0; n < 20000; ++n) {
            int r = (int)(random() & 255), g = (int)(random() & 255), b = (int)(random() & 255);
            ASSERT_EQ(remap.Nearest(r, g, b), BruteNearest(palette, r, g, b))
                << count << " entries, colour " << r << "," << g << "," << b;
        }
        if (count >= 16) {
            EXPECT_EQ(remap.Nearest(palette.rgb[12], palette.rgb[13], palette.rgb[14]), 4);
        }
    }
}

TEST(PaletteRemap, ColoursOfThePaletteMapExactlyDitheredOrNot)
{
    std::mt19937 random(3);
    for (int width : {1, 2, 7, 17, 333}) {
        for (bool dither : {false, true}) {
            Palette palette = RandomPalette(random, 37);
            PaletteRemap remap(palette, width, dither);
            for (int y = 0; y < 5; ++y) {
                std::vector<uint8_t> wanted(width), rgb(3 * width), indices(width);
                for (int x = 0; x < width; ++x) {
                    wanted[x] = (uint8_t)(random() % 37);
                    for (int c = 0; c < 3; ++c)
                        rgb[3 * x + c] = palette.rgb[3 * wanted[x] + c];
                }
                remap.MapRow(rgb.data(), indices.data());
                // Index or an identical duplicate: random palettes of 37 have none.
                ASSERT_EQ(indices, wanted) << width << (dither ? " dithered" : "");
            }
        }
    }
}

TEST(PaletteRemap, DitheringKeepsTheMeanThatPlainMappingLoses)
{
    // A grey ramp on a palette of black and white: plain mapping splits it at the middle;
    // error diffusion keeps each column's mean level.
    Palette palette;
    palette.count = 2;
    for (int c = 0; c < 3; ++c)
        palette.rgb[3 + c] = 255;
    const int width = 64, height = 256;
    std::vector<int> white(width, 0);
    for (bool dither : {false, true}) {
        PaletteRemap remap(palette, width, dither);
        std::fill(white.begin(), white.end(), 0);
        std::vector<uint8_t> rgb(3 * width), indices(width);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[3 * x + c] = (uint8_t)(x * 4 + 2);
        for (int y = 0; y < height; ++y) {
            remap.MapRow(rgb.data(), indices.data());
            for (int x = 0; x < width; ++x)
                white[x] += indices[x];
        }
        // Error diffusion moves error sideways too: compare blocks of 8 columns. The
        // 1/16 held back shows most at the ends of the ramp.
        for (int block = 0; block < width; block += 8) {
            double level = 0, share = 0;
            for (int x = block; x < block + 8; ++x) {
                level += (x * 4 + 2) / 255.0 / 8;
                share += (double)white[x] / height / 8;
            }
            if (dither) {
                EXPECT_NEAR(share, level, 0.035) << "columns from " << block;
            } else {
                EXPECT_EQ(share, level < 0.5 ? 0.0 : 1.0) << "columns from " << block;
            }
        }
    }
}
