// The display texts: shortened paths, grouped numbers, byte sizes, resolutions, with the
// user's "intl" settings read on every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "dialog/dialog.h"
#include "unit/dialog_harness.h"

namespace {

std::string Compacted(const std::string &path, INT limit)
{
    char buffer[600];
    std::string padded = path;
    std::copy(padded.begin(), padded.end(), buffer);
    buffer[padded.size()] = '\0';
    CompactPath(buffer, limit, (int)path.size() + 5);
    return buffer;
}

TEST(CompactPath, ShortensFromTheDriveSide)
{
    struct Case {
        const char *path;
        const char *shown;
    };
    const Case cases[] = {
        {"c:\\images\\plage.pcx", "c:\\images\\plage.pcx"},
        {"c:\\images\\photos\\1999\\vacances\\plage.pcx", "c:\\...\\1999\\vacances\\plage.pcx"},
        {"c:\\un\\deux\\trois\\quatre\\cinq\\six\\image.pcx", "c:\\...\\cinq\\six\\image.pcx"},
        {"d:\\donnees\\clients\\dupont\\scans\\facture-0001.pcx",
         "d:\\...\\scans\\facture-0001.pcx"},
        // A long name: every directory goes, and the result stays longer than the limit.
        {"c:\\images\\photos\\1999\\vacances\\a-very-long-name-of-file.pcx",
         "c:\\...\\a-very-long-name-of-file.pcx"},
        // Four characters longer than the input when the directories were short.
        {"c:\\x\\averyveryveryverylongfilename.pcx", "c:\\...\\averyveryveryverylongfilename.pcx"},
        // The first three characters are kept whatever they are.
        {"\\\\serveur\\partage\\images\\scan.pcx", "\\\\s...\\partage\\images\\scan.pcx"},
        // An empty directory is one character.
        {"c:\\aaaa\\\\bbbbbbbbbb\\cccccccc.pcx", "c:\\...\\bbbbbbbbbb\\cccccccc.pcx"},
        {"c:\\aaaaaaaaaaaaaaaaaaaaaa\\\\bbbbbb\\c.pcx", "c:\\...\\\\bbbbbb\\c.pcx"},
        // A path that ends in a backslash has an empty file name.
        {"c:\\images\\photos\\1999\\vacances\\plages\\", "c:\\...\\1999\\vacances\\plages\\"},
        // Exactly at the limit: unchanged.
        {"c:\\images\\photos\\1999\\va\\p.pcx", "c:\\images\\photos\\1999\\va\\p.pcx"},
        // Nothing to drop after the first three characters: shown as it is.
        {"c:\\a-file-in-the-root-directory-of-c.pcx", "c:\\a-file-in-the-root-directory-of-c.pcx"},
        {"a-name-without-any-directory-at-all.pcx", "a-name-without-any-directory-at-all.pcx"},
        {"\\\\a-server-name-alone-and-nothing-else", "\\\\a-server-name-alone-and-nothing-else"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Compacted(c.path, 30), c.shown) << c.path;
}

TEST(CompactPath, LimitAbove260Acts260)
{
    std::string longest = "c:\\" + std::string(200, 'd') + "\\" + std::string(55, 'f');
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_EQ(Compacted(longest, 300), longest);
    std::string over = longest + "ff";  // 261
    EXPECT_EQ(Compacted(over, 300), "c:\\...\\" + std::string(57, 'f'));
    EXPECT_EQ(Compacted(over, 261), Compacted(over, 260));
    EXPECT_EQ(Compacted(longest, 260), longest);
}

TEST(FormatThousands, GroupsWithTheDefaultSeparator)
{
    IntlSettings settings;
    struct Case {
        INT value;
        const char *text;
    };
    const Case cases[] = {
        {0, "0"},           {999, "999"},           {1000, "1,000"},
        {1005, "1,005"},    {1050, "1,050"},        {100000, "100,000"},
        {1000005, "1,000,005"}, {1234567, "1,234,567"}, {2147483647, "2,147,483,647"},
        // A negative value is shown ungrouped, so that it fits the 14 characters.
        {-1, "-1"},         {-1234567, "-1234567"}, {INT_MIN, "-2147483648"},
    };
    for (const Case &c : cases) {
        char text[14 + 8];
        std::fill(std::begin(text), std::end(text), '#');
        FormatThousands(c.value, text, 14);
        EXPECT_STREQ(text, c.text) << c.value;
        EXPECT_EQ(text[14], '#') << "wrote past 14 characters";
    }
}

TEST(FormatThousands, SeparatorSetting)
{
    struct Case {
        const char *setting;  // null: absent
        const char *text;
    };
    const Case cases[] = {
        {nullptr, "1,234,567"}, {",", "1,234,567"}, {".", "1.234.567"},
        {"", "1234567"},        {"'.", "1'234'567"},  // only the first character counts
        {"\xa0", "1\xa0" "234\xa0" "567"},  // the French no-break space
    };
    IntlSettings settings;
    for (const Case &c : cases) {
        settings.Set("sThousand", c.setting);
        char text[groupedNumberSize];
        FormatThousands(1234567, text, sizeof text);
        EXPECT_STREQ(text, c.text) << (c.setting ? c.setting : "(absent)");
    }
}

TEST(FormatThousands, WideValues)
{
    IntlSettings settings;
    char text[groupedNumberSize];
    FormatThousandsWide(INT64_MAX, text, sizeof text);
    EXPECT_STREQ(text, "9,223,372,036,854,775,807");
    FormatThousandsWide(INT64_MIN, text, sizeof text);
    EXPECT_STREQ(text, "-9223372036854775808");
    FormatThousandsWide(4294967296LL, text, sizeof text);
    EXPECT_STREQ(text, "4,294,967,296");
}

TEST(FormatByteSize, OctetsUpTo101376ThenKilobytes)
{
    IntlSettings settings;
    struct Case {
        int64_t bytes;
        const char *text;
    };
    const Case cases[] = {
        {0, "0 Octets"},
        {100000, "100,000 Octets"},
        {101376, "101,376 Octets"},
        {101377, "99 Ko"},
        {102911, "100 Ko"},  // 100.499...
        {102912, "101 Ko"},  // 100.5 rounds up
        {307200, "300 Ko"},
        {1048576, "1,024 Ko"},
        {2147483647, "2,097,152 Ko"},
        // Beyond the signed 32-bit range.
        {2147483648LL, "2,097,152 Ko"},
        {4294967295LL, "4,194,304 Ko"},
        {INT64_MAX, "9,007,199,254,740,992 Ko"},
        {-5, "-5 Octets"},
        {-307200, "-307200 Octets"},
    };
    for (const Case &c : cases) {
        char text[64];
        FormatByteSize(c.bytes, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.bytes;
    }
}

TEST(FormatResolution, InchesUnlessMeasureIsZero)
{
    struct Case {
        const char *measure;  // null: absent
        INT resolution;
        const char *text;
    };
    const Case cases[] = {
        {nullptr, 3000000, "300 Pixels/Pouce"}, {"0", 3000000, "118 Pixels/Cm"},
        {nullptr, 720000, "72 Pixels/Pouce"},   {"0", 720000, "28 Pixels/Cm"},
        {nullptr, 960000, "96 Pixels/Pouce"},   {"0", 960000, "38 Pixels/Cm"},
        {nullptr, 6000000, "600 Pixels/Pouce"}, {"0", 6000000, "236 Pixels/Cm"},
        {"1", 3000000, "300 Pixels/Pouce"},     {"2", 3000000, "300 Pixels/Pouce"},
        {nullptr, 0, "0 Pixels/Pouce"},         {"0", 0, "0 Pixels/Cm"},
        {nullptr, 14999, "1 Pixels/Pouce"},     {nullptr, 4999, "0 Pixels/Pouce"},
        // The value shown is the low 16 bits: 70000 dpi shows 4464.
        {nullptr, 700000000, "4464 Pixels/Pouce"},
        {nullptr, INT_MAX, "18140 Pixels/Pouce"},
    };
    IntlSettings settings;
    for (const Case &c : cases) {
        settings.Set("iMeasure", c.measure);
        char text[64];
        FormatResolution(c.resolution, text, sizeof text);
        EXPECT_STREQ(text, c.text) << (c.measure ? c.measure : "(absent)") << " " << c.resolution;
    }
}

TEST(DialogFormatting, EveryFormatterStaysInsideTheSizeItIsGiven)
{
    IntlSettings settings;
    char text[32];
    std::fill(std::begin(text), std::end(text), '#');
    FormatThousands(1234567, text, 6);
    EXPECT_STREQ(text, "1,234");
    EXPECT_EQ(text[6], '#');
    FormatThousandsWide(-123456789, text, 4);
    EXPECT_STREQ(text, "-12");
    EXPECT_EQ(text[6], '#');
    FormatByteSize(5000, text, 5);
    EXPECT_STREQ(text, "5,00");
    EXPECT_EQ(text[6], '#');
    FormatResolution(720000, text, 3);
    EXPECT_STREQ(text, "72");
    EXPECT_EQ(text[6], '#');

    // A shortened path that would not fit its buffer: the path stays as it is.
    // Dropping the one-letter directory makes the text two characters longer.
    char path[32] = "C:\\A\\FILE.PCX";
    CompactPath(path, 5, (int)std::strlen(path) + 1);
    EXPECT_STREQ(path, "C:\\A\\FILE.PCX");
    CompactPath(path, 5, sizeof path);
    EXPECT_STREQ(path, "C:\\...\\FILE.PCX");
}

}  // namespace
