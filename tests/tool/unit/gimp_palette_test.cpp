// GIMP palettes: what GIMP writes, and hostile texts refused without reading past them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/q32pcx/formats/palette/gimp_palette.h"

namespace {

// The text is copied to a buffer of exactly its size, so that a read past its end is
// the sanitizers' to see.
bool Parse(const std::string &text, Palette *palette, std::string *error)
{
    std::vector<char> exact(text.begin(), text.end());
    FileFailure failure;
    // The size is passed apart from the text, which has no terminating NUL in this buffer.
    bool parsed = ParseGimpPalette(exact.data(), exact.size(), palette, &failure);
    *error = failure.message;
    return parsed;
}

// Entry i stands on line i + 2, after the header. The values wrap at 256, so entry 256 is a valid
// "0 255 7" and a text of 257 entries can be refused for its number alone.
std::string Entries(int count)
{
    std::string text = "GIMP Palette\n";
    for (int i = 0; i < count; ++i)
        text += std::to_string(i % 256) + " " + std::to_string(255 - i % 256) + " 7\tEntry " +
                std::to_string(i) + "\n";
    return text;
}

}  // namespace

// The layouts vary what may differ between files: name and column lines, comments, blank lines,
// tabs, line ends. Whatever follows the third value is the entry's name, even when it holds
// digits, as in "name 1 2 3".
TEST(GimpPalette, ReadsWhatGimpWrites)
{
    struct Case {
        const char *name;
        std::string text;
        std::vector<uint8_t> rgb;
    } cases[] = {
        {"GIMP's own layout",
         "GIMP Palette\nName: Game\nColumns: 16\n#\n  0   0   0\tBlack\n255 128   7\tOrange 2\n",
         {0, 0, 0, 255, 128, 7}},
        {"CRLF, byte-order mark, no final newline",
         "\xEF\xBB\xBFGIMP Palette\r\n# comment\r\n\r\n1 2 3\r\n4\t5\t6", {1, 2, 3, 4, 5, 6}},
        {"blank lines and leading zeros", "GIMP Palette  \n\n  \n007 010 255 name 1 2 3\n",
         {7, 10, 255}},
    };
    for (const Case &c : cases) {
        Palette palette;
        std::string error;
        ASSERT_TRUE(Parse(c.text, &palette, &error)) << c.name << ": " << error;
        // Checked before the bytes, so that a wrong count is reported as such and not as a
        // difference in colour.
        ASSERT_EQ(palette.count * 3, (int)c.rgb.size()) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(palette.rgb, palette.rgb + c.rgb.size()), c.rgb) << c.name;
    }
    Palette palette;
    std::string error;
    // The largest palette accepted; its neighbour of 257 is refused in the next test. The last
    // entry, 255, is "255 0 7" and starts at byte 765.
    ASSERT_TRUE(Parse(Entries(256), &palette, &error)) << error;
    EXPECT_EQ(palette.count, 256);
    EXPECT_EQ(palette.rgb[3 * 255], 255);
    EXPECT_EQ(palette.rgb[3 * 255 + 1], 0);
}

TEST(GimpPalette, RefusesWhatIsNotOne)
{
    struct Case {
        const char *name;
        std::string text;
        const char *says;
    } cases[] = {
        {"empty", "", "empty"},
        {"another header", "JASC-PAL\n0100\n2\n0 0 0\n", "first line"},
        {"header glued to more", "GIMP Palettes\n0 0 0\n", "first line"},
        {"header only", "GIMP Palette\nName: x\n", "no colour"},
        {"257 colours", Entries(257), "line 258: more than 256"},
        {"a value above 255", "GIMP Palette\n0 256 0\n", "line 2"},
        {"a negative value", "GIMP Palette\n0 -1 0\n", "line 2"},
        {"two values", "GIMP Palette\n10 20\n", "line 2"},
        {"four digits", "GIMP Palette\n0 0 0\n1000 0 0\n", "line 3"},
        {"a long run of digits", "GIMP Palette\n" + std::string(5000, '9') + " 0 0\n", "line 2"},
        {"letters in a value", "GIMP Palette\n12a 0 0\n", "line 2"},
        {"a NUL byte", std::string("GIMP Palette\n1 2 3\n4 \0 6\n", 25), "line 3"},
        {"ends inside a colour", "GIMP Palette\n1 2", "line 2"},
    };
    for (const Case &c : cases) {
        Palette palette;
        std::string error;
        EXPECT_FALSE(Parse(c.text, &palette, &error)) << c.name;
        // Being refused is not enough: a text turned down for another reason than the one it was
        // built for fails here.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
}
