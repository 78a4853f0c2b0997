// Text calls: Windows-1252 lower case, bounded copies, NULL as Win32 takes it,
// and wsprintfA's formats.
#include <gtest/gtest.h>

#include <string>

#include "platform/posix/hooks.h"

// Checks lower-casing, copying and formatting byte for byte, with accented letters written as
// Windows-1252 escapes. The copy tests build on one buffer, so each step depends on what the
// previous one left there. The formatting tests check the returned length along with the text,
// since callers use it as the string's size.
TEST(CharLowerA, LowersWindows1252Letters)
{
    // Upper-case letters of Windows-1252 and their partners; 0xD7 (multiplication
    // sign) is no letter, 0xDF (sharp s) has no upper case.
    char text[] = "ABC xyz \xC0\xC9\xD6\xD7\xD8\xDE\xDF \x8A\x8C\x8E\x9F \xE9\xFF 019[@]";
    // Works in place and returns its argument. The distance between cases varies: 0xC0 to 0xE0 is
    // 32, 0x8A to 0x9A is 16 and 0x9F to 0xFF is 96, so adding 32 throughout would be wrong.
    EXPECT_EQ(CharLowerA(text), text);
    EXPECT_STREQ(text, "abc xyz \xE0\xE9\xF6\xD7\xF8\xFE\xDF \x9A\x9C\x9E\xFF \xE9\xFF 019[@]");

    char path[] = "C:\\IMAGES\\PLAGE\xC9T\xC9.PCX";
    CharLowerA(path);
    EXPECT_STREQ(path, "c:\\images\\plage\xE9t\xE9.pcx");

    // A value this small is taken as a character instead of an address, and the result comes back
    // in the pointer itself.
    EXPECT_EQ((ULONG_PTR)CharLowerA((LPSTR)(ULONG_PTR)0xC9), 0xE9u) << "a single character";
}

TEST(TextCopies, BoundedAndNullSafe)
{
    char out[8];
    // Room for 5 includes the NUL, so 4 characters are copied.
    EXPECT_EQ(lstrcpynA(out, "abcdefghij", 5), out);
    EXPECT_STREQ(out, "abcd");
    lstrcpynA(out, "xy", 8);
    EXPECT_STREQ(out, "xy");
    // Turns "xy" into "Qy", which the append below extends to "Qy12".
    out[0] = 'Q';
    lstrcpynA(out, "zz", 0);
    EXPECT_EQ(out[0], 'Q') << "room 0 writes nothing";

    EXPECT_EQ(lstrcatA(out, "12"), out);
    EXPECT_STREQ(out, "Qy12");
    EXPECT_EQ(lstrlenA(out), 4);
    EXPECT_STREQ(lstrcpyA(out, "\xE9t\xE9"), "\xE9t\xE9");

    EXPECT_EQ(lstrlenA(nullptr), 0);
    EXPECT_EQ(lstrcpyA(nullptr, "a"), nullptr);
    // A null source gives a null result, not the destination.
    EXPECT_EQ(lstrcpyA(out, nullptr), nullptr);
    EXPECT_EQ(lstrcpynA(out, nullptr, 4), nullptr);
    EXPECT_EQ(lstrcatA(out, nullptr), nullptr);
}

TEST(wsprintfA, TheModulesFormats)
{
    // Holds copies, because every row formats into the same b and overwrites the one before.
    struct Case {
        std::string expected;
        std::string got;
    };
    char b[64];
    // Cuts b at the returned length, so a wrong count fails the comparison even when the text is
    // right.
    auto f = [&](int length) { return std::string(b, (size_t)length); };
    // Width includes the sign: -42 in %05d gives -0042. Precision sets the digits first and width
    // pads afterwards, so -7 in %4.2d becomes -07 and then gets one blank.
    const Case cases[] = {
        {"-42 7", f(wsprintfA(b, "%d %i", -42, 7))},
        {"4294967295", f(wsprintfA(b, "%u", 0xFFFFFFFFu))},
        {"2147483647 -2147483648", f(wsprintfA(b, "%ld %ld", (LONG)2147483647, (LONG)(-2147483647 - 1)))},
        {"3000000", f(wsprintfA(b, "%lu", (DWORD)3000000))},
        {"ff FF", f(wsprintfA(b, "%x %X", 255, 255))},
        {"[   42][42   ][00042][-0042]", f(wsprintfA(b, "[%5d][%-5d][%05d][%05d]", 42, 42, 42, -42))},
        {"1,234,567", f(wsprintfA(b, "%lu%s%s", (DWORD)1, ",", "234,567"))},
        {"300 Ko", f(wsprintfA(b, "%s Ko", "300"))},
        {"[  ab][ab  ][abc]", f(wsprintfA(b, "[%4s][%-4s][%.3s]", "ab", "ab", "abcdef"))},
        {"[007][ -07][0a]", f(wsprintfA(b, "[%.3u][%4.2d][%.2x]", 7u, -7, 10))},
        {"x=Z 100%", f(wsprintfA(b, "x=%c 100%%", 'Z'))},
        {"(null)", f(wsprintfA(b, "%s", (const char *)nullptr))},
        {"Donn\xE9" "es", f(wsprintfA(b, "%s", "Donn\xE9" "es"))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(wsprintfA, OutputStopsAt1023Characters)
{
    // The 2000 letters pass the limit by themselves, so the 5 from %d never appears and the NUL
    // lands at index 1023.
    std::string big(2000, 'a');
    std::string out(2000, '#');
    EXPECT_EQ(wsprintfA(out.data(), "%s%d", big.c_str(), 5), 1023);
    EXPECT_EQ(out[1022], 'a');
    EXPECT_EQ(out[1023], '\0');
    EXPECT_EQ(out[1024], '#') << "nothing written past the limit";
}
