// The colour census and its mapper (--type indexed256 and the like from RGB) against a
// straightforward count, in the order of first appearance, on many random images.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "tools/q32pcx/convert/convert_census.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs three bytes into one integer, 0xRRGGBB, so that colours compare in one step: 255, 128, 7
// gives 0xFF8007. The test reads the census's own colour table through it too, so that table must
// hold three bytes a colour, red first.
uint32_t ColourOf(const uint8_t *p)
{
    return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
}

// A colour's position in the list is the index the mapper is expected to write for it, so the
// order of first appearance matters as much as the set.
struct Reference {
    std::vector<uint32_t> colours;
    bool overflowed = false;
};

// Rows of RGB; stops counting at the 257th colour, as the census does.
Reference Count(const std::vector<Bytes> &rgbRows)
{
    Reference reference;
    // Serves only to tell whether a colour was met before; the map sorts its keys, so the order is
    // kept by the vector.
    std::map<uint32_t, int> seen;
    for (const Bytes &row : rgbRows)
        for (size_t i = 0; i < row.size(); i += 3) {
            uint32_t colour = ColourOf(&row[i]);
            if (seen.count(colour))
                continue;
            // Reached only for a new colour, so an image of exactly 256 colours does not overflow
            // however often they repeat. The 257th sets the flag and is not listed, which leaves
            // 256 to compare.
            if (reference.colours.size() == 256) {
                reference.overflowed = true;
                return reference;
            }
            seen[colour] = (int)reference.colours.size();
            reference.colours.push_back(colour);
        }
    return reference;
}

struct Case {
    ImageInfo info;
    std::vector<Bytes> rows;     // in info.form
    std::vector<Bytes> rgbRows;  // the same pixels in RGB
};

// An image of about `colours` colours (grey or black and white ones when asked), in runs
// and in noise, as RGB or through a palette.
Case RandomCase(std::mt19937 &rng, int colours, int kind, bool indexed)
{
    // Most widths are no multiple of 8, so black and white rows often end in a partly used byte.
    Case c;
    c.info.width = 1 + (int)(rng() % 150);
    c.info.height = 1 + (int)(rng() % 12);
    std::vector<uint32_t> pool;
    // Draws may repeat, so the pool can hold fewer distinct colours than asked: at most 256 greys
    // for kind 1 and two colours for kind 2.
    for (int i = 0; i < colours; ++i) {
        uint32_t v = rng() & 0xFFFFFF;
        // Multiplying the low byte by 0x010101 copies it into all three channels: 0x5A becomes
        // 0x5A5A5A.
        if (kind == 1)
            v = (v & 0xFF) * 0x010101;  // grey
        else if (kind == 2)
            v = rng() % 2 ? 0xFFFFFF : 0;
        pool.push_back(v);
    }
    if (indexed) {
        c.info.form = PixelForm::Indexed8;
        // A pool of up to 400 is cut to the 256 entries a one-byte index can reach, so an indexed
        // image never overflows the census.
        c.info.paletteCount = (int)std::min<size_t>(pool.size(), 256);
        for (int i = 0; i < c.info.paletteCount; ++i) {
            c.info.palette[3 * i] = (uint8_t)(pool[i] >> 16);
            c.info.palette[3 * i + 1] = (uint8_t)(pool[i] >> 8);
            c.info.palette[3 * i + 2] = (uint8_t)pool[i];
        }
    } else {
        c.info.form = PixelForm::Rgb24;
    }
    size_t choices = indexed ? (size_t)c.info.paletteCount : pool.size();
    for (int y = 0; y < c.info.height; ++y) {
        Bytes row, rgb;
        size_t pick = rng() % choices;
        for (int x = 0; x < c.info.width; ++x) {
            // The pick is kept about two times in three, which makes the runs; the other draws
            // make the noise.
            if (rng() % 3 == 0)
                pick = rng() % choices;
            uint32_t colour = pool[pick];
            uint8_t bytes[3] = {(uint8_t)(colour >> 16), (uint8_t)(colour >> 8), (uint8_t)colour};
            rgb.insert(rgb.end(), bytes, bytes + 3);
            if (indexed)
                row.push_back((uint8_t)pick);
            else
                row.insert(row.end(), bytes, bytes + 3);
        }
        c.rows.push_back(row);
        c.rgbRows.push_back(rgb);
    }
    return c;
}

// The fixed seed repeats the same images on each run, so the case number in a message is enough to
// find a failure again.
TEST(ColourCensus, CountsAndMapsAsAStraightforwardCount)
{
    std::mt19937 rng(21);
    int mapped = 0, refused = 0;
    for (int n = 0; n < 600; ++n) {
        // The periods 5, 3 and 4 share no factor, so each mix of pool size, kind and form comes
        // round once in 60 cases. Only a large pool of kind 0 in RGB can pass 256 colours.
        int colours = 1 + (int)(rng() % (n % 5 == 0 ? 400 : 40));
        int kind = n % 3;
        Case c = RandomCase(rng, colours, kind, n % 4 == 3);
        Reference reference = Count(c.rgbRows);

        ColourCensus census(c.info);
        bool complete = true;
        // Feeding stops at the first row refused; that refusal must mean overflow and nothing
        // else.
        for (const Bytes &row : c.rows)
            if (!census.Add(row.data())) {
                complete = false;
                break;
            }
        ASSERT_EQ(!complete, reference.overflowed) << "case " << n;
        ASSERT_EQ(census.overflowed(), reference.overflowed) << "case " << n;
        ASSERT_EQ(census.count(), (int)reference.colours.size()) << "case " << n;
        for (size_t i = 0; i < reference.colours.size(); ++i)
            ASSERT_EQ(ColourOf(census.colours() + 3 * i), reference.colours[i]) << "case " << n;

        Target targets[] = {Target::PcxIndexed256, Target::PcxGray256, Target::PcxBlackWhite};
        for (Target target : targets) {
            ImageInfo out;
            FileFailure refusal;
            // Without a plan there is no output to check, so a refusal is only counted; the totals
            // at the end keep the test from passing on refusals alone.
            if (!PlanFromCensus(c.info, target, census, &out, &refusal)) {
                ++refused;
                continue;
            }
            ++mapped;
            CensusMapper mapper(c.info, out, census);
            for (size_t y = 0; y < c.rows.size(); ++y) {
                // The extra last byte is a guard that must still read 0xAA after the conversion.
                // The expected row starts at zero because white pixels are or-ed in bit by bit and
                // the padding bits stay clear.
                Bytes got(RowBytes(out) + 1, 0xAA), want(RowBytes(out), 0);
                mapper.Convert(c.rows[y].data(), got.data());
                ASSERT_EQ(got.back(), 0xAA) << "written past the row, case " << n;
                got.pop_back();
                for (int x = 0; x < c.info.width; ++x) {
                    uint32_t colour = ColourOf(&c.rgbRows[y][3 * x]);
                    size_t index = 0;
                    // Ends only because the colour is listed, which needs the plan to be refused
                    // whenever the census overflowed.
                    while (reference.colours[index] != colour)
                        ++index;
                    // An index is the order of first appearance; a grey is the low byte, as its
                    // channels are equal; otherwise white sets one bit, leftmost pixel highest.
                    // Pixel 10 is bit 0x20 of byte 1.
                    if (out.form == PixelForm::Indexed8)
                        want[x] = (uint8_t)index;
                    else if (out.form == PixelForm::Gray8)
                        want[x] = (uint8_t)colour;
                    else if (colour == 0xFFFFFF)
                        want[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
                }
                ASSERT_EQ(got, want) << "case " << n << ", row " << y;
            }
        }
    }
    // Of 1800 plans tried, enough must go each way for the comparisons above to mean something.
    EXPECT_GT(mapped, 300);
    EXPECT_GT(refused, 100);
}

}  // namespace
