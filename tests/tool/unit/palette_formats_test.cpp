// Paint Shop Pro (.pal, JASC text and RIFF) and Adobe (.act) palettes: what their
// programs write, what we write read back by our own reader and GIMP's, and hostile
// files refused without reading past them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/q32pcx/formats/palette/gimp_palette.h"
#include "tools/q32pcx/formats/palette/palette_formats.h"

namespace {

// Parsed from a buffer of exactly the bytes, so that a read past the end is the
// sanitizers' to see.
bool ParsePal(const std::string &bytes, Palette *palette, std::string *error)
{
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    FileFailure failure;
    bool parsed = ParsePalFile(exact.data(), exact.size(), palette, &failure);
    *error = failure.message;
    return parsed;
}

// The exact size matters twice here: it bounds the reads, and it tells a plain table of 768 bytes
// from one of 772 with a count behind it.
bool ParseAct(const std::string &bytes, Palette *palette, std::string *error)
{
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    FileFailure failure;
    bool parsed = ParseActFile(exact.data(), exact.size(), palette, &failure);
    *error = failure.message;
    return parsed;
}

// Lowest byte first, as RIFF stores its numbers: Le(0x300, 2) gives the bytes 00 03. The shift
// binds tighter than the mask, so each byte is moved down and then cut out.
std::string Le(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += (char)(value >> (8 * i) & 0xFF);
    return out;
}

// A RIFF palette as Windows tools write it: form "PAL ", chunk "data", LOGPALETTE.
std::string Riff(const std::vector<uint8_t> &rgb, const std::string &before = "")
{
    int count = (int)rgb.size() / 3;
    // Version and count take 4 bytes, then each colour takes 4: its channels and a zero flag byte.
    // Two colours make 12 bytes; the length is always even, so the chunk needs no padding.
    std::string data = Le(0x300, 2) + Le(count, 2);
    for (int i = 0; i < count; ++i)
        data += std::string({(char)rgb[3 * i], (char)rgb[3 * i + 1], (char)rgb[3 * i + 2], 0});
    // What goes before is inserted as it stands, so the caller must pass whole chunks with their
    // header and any pad byte.
    std::string chunks = before + "data" + Le((uint32_t)data.size(), 4) + data;
    // The RIFF size counts the form type and the chunks but not the 8 bytes in front: for two
    // colours 4 + 8 + 12 = 24, in a file of 32 bytes.
    return "RIFF" + Le((uint32_t)(4 + chunks.size()), 4) + "PAL " + chunks;
}

// Red alone makes each entry different, and the channels follow different rules, so entries out of
// order or channels swapped show up: entry 2 is 2, 253, 14. The count may be at most 256.
Palette Sample(int count)
{
    Palette palette;
    palette.count = count;
    for (int i = 0; i < count; ++i) {
        palette.rgb[3 * i] = (uint8_t)i;
        palette.rgb[3 * i + 1] = (uint8_t)(255 - i);
        palette.rgb[3 * i + 2] = (uint8_t)(i * 7);
    }
    return palette;
}

// Compares the whole table, not just the counted entries, so a reader must leave the rest as a
// fresh Palette has it. A failed ASSERT here leaves only this helper; the calling test goes on.
void ExpectSame(const Palette &a, const Palette &b)
{
    ASSERT_EQ(a.count, b.count);
    EXPECT_EQ(std::vector<uint8_t>(a.rgb, a.rgb + 768), std::vector<uint8_t>(b.rgb, b.rgb + 768));
}

}  // namespace

TEST(PaletteFormats, ReadsWhatTheirProgramsWrite)
{
    // In the last case the first chunk holds 3 bytes and a pad byte that its length does not
    // count; a reader that forgot the pad would look for the next chunk one byte early.
    struct Case {
        const char *name;
        std::string bytes;
        std::vector<uint8_t> rgb;
    } cases[] = {
        {"JASC, CRLF", "JASC-PAL\r\n0100\r\n2\r\n0 0 0\r\n255 128 7\r\n", {0, 0, 0, 255, 128, 7}},
        {"JASC, LF, no final newline", "JASC-PAL\n0100\n1\n1 2 3", {1, 2, 3}},
        {"JASC, byte-order mark and blanks", "\xEF\xBB\xBFJASC-PAL \n0100\n1\n 9\t8  7 \n", {9, 8, 7}},
        {"RIFF", Riff({10, 20, 30, 40, 50, 60}), {10, 20, 30, 40, 50, 60}},
        {"RIFF, another chunk first", Riff({1, 2, 3}, "offl" + Le(3, 4) + "abc" + std::string(1, '\0')),
         {1, 2, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Palette palette;
        std::string error;
        ASSERT_TRUE(ParsePal(c.bytes, &palette, &error)) << error;
        ASSERT_EQ(palette.count, (int)c.rgb.size() / 3);
        EXPECT_EQ(std::vector<uint8_t>(palette.rgb, palette.rgb + c.rgb.size()), c.rgb);
        // Entries past the count must be zero.
        for (size_t i = c.rgb.size(); i < 768; ++i)
            ASSERT_EQ(palette.rgb[i], 0) << "an entry beyond the count";
    }
}

TEST(PaletteFormats, RefusesHostileFilesWithAReason)
{
    std::string longRiff = Riff({1, 2, 3});
    // One colour makes a data chunk of 8 bytes; with two cut off, its header still promises 8
    // while 6 remain.
    std::string cutRiff = longRiff.substr(0, longRiff.size() - 2);
    struct Case {
        const char *name;
        std::string bytes;
        const char *says;
    } cases[] = {
        {"empty", "", "not a palette"},
        {"another text", "GIMP Palette\n0 0 0\n", "not a palette"},
        {"wrong version", "JASC-PAL\n0200\n1\n0 0 0\n", "line 2"},
        {"no count", "JASC-PAL\n0100\n", "line 3"},
        {"count 0", "JASC-PAL\n0100\n0\n", "line 3"},
        {"count 257", "JASC-PAL\n0100\n257\n", "line 3"},
        {"fewer colours than counted", "JASC-PAL\n0100\n3\n0 0 0\n1 1 1\n", "after 2 of its 3"},
        {"a channel over 255", "JASC-PAL\n0100\n1\n0 256 0\n", "line 4"},
        {"two channels", "JASC-PAL\n0100\n1\n0 0\n", "line 4"},
        {"RIFF of another form", "RIFF" + Le(4, 4) + "WAVE", "not a palette"},
        {"RIFF data cut short", cutRiff, "past the end"},
        {"RIFF without data", "RIFF" + Le(12, 4) + "PAL " + "offl" + Le(0, 4), "without a data chunk"},
        {"RIFF of 300 colours", "RIFF" + Le(12 + 4, 4) + "PAL data" + Le(4, 4) + Le(0x300, 2) + Le(300, 2),
         "300 colours"},
        {"RIFF shorter than its count",
         "RIFF" + Le(12 + 8, 4) + "PAL data" + Le(8, 4) + Le(0x300, 2) + Le(2, 2) + std::string(4, 'x'),
         "shorter than its 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Palette palette;
        std::string error;
        EXPECT_FALSE(ParsePal(c.bytes, &palette, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(PaletteFormats, ActHoldsAllOrCountedColours)
{
    Palette palette;
    std::string error;
    std::string full(768, '\0');
    // Byte 3 is the red of entry 1, a mark to show that the table is read from its first byte.
    full[3] = 'A';
    ASSERT_TRUE(ParseAct(full, &palette, &error)) << error;
    EXPECT_EQ(palette.count, 256);
    EXPECT_EQ(palette.rgb[3], 'A');

    // The length is given because the literal holds a NUL. The count is stored high byte first,
    // unlike in RIFF: 00 02 is 2, where the other order would give 512.
    std::string counted = full + std::string("\x00\x02\xFF\xFF", 4);
    ASSERT_TRUE(ParseAct(counted, &palette, &error)) << error;
    EXPECT_EQ(palette.count, 2);
    EXPECT_EQ(palette.rgb[3], 'A');
    EXPECT_EQ(palette.rgb[6], 0);

    // A stored count of 0 stands for the full table.
    std::string zeroMeansAll = full + std::string("\x00\x00\xFF\xFF", 4);
    ASSERT_TRUE(ParseAct(zeroMeansAll, &palette, &error)) << error;
    EXPECT_EQ(palette.count, 256);

    // One byte short, one byte long, and a count of 0x0101, which is 257 and more than the table
    // holds.
    for (const std::string &bad : {std::string(767, '\0'), std::string(769, '\0'), full + "\x01\x01\xFF\xFF"}) {
        EXPECT_FALSE(ParseAct(bad, &palette, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(PaletteFormats, WhatWeWriteReadsBack)
{
    // The smallest and largest counts, and 255 beside 256, where the ACT layout changes.
    for (int count : {1, 2, 16, 255, 256}) {
        SCOPED_TRACE(count);
        Palette palette = Sample(count), back;
        std::string error;

        std::string jasc = FormatPaletteFile(palette, PaletteText::Jasc);
        ASSERT_TRUE(ParsePal(jasc, &back, &error)) << error;
        ExpectSame(back, palette);

        // Read back by the GIMP parser itself, since ParsePal refuses this text as no palette of
        // its own.
        std::string gpl = FormatPaletteFile(palette, PaletteText::Gimp);
        FileFailure failure;
        ASSERT_TRUE(ParseGimpPalette(gpl.data(), gpl.size(), &back, &failure)) << failure.message;
        ExpectSame(back, palette);

        std::string act = FormatPaletteFile(palette, PaletteText::Act);
        // Below 256 colours the table is still written in full and 4 bytes follow with the count;
        // a full palette needs none, so its file is 768 bytes.
        EXPECT_EQ(act.size(), count == 256 ? 768u : 772u);
        ASSERT_TRUE(ParseAct(act, &back, &error)) << error;
        ExpectSame(back, palette);
    }
}
