// GetProfileIntA / GetProfileStringA over a win.ini-style file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix/hooks.h"

namespace {

// A win.ini of the test's own, in force while the object lives.
class Profile {
public:
    // Writes the text to a temporary file and points the profile calls at it. The path is one
    // setting for the whole platform layer, so objects must not overlap: the first to be destroyed
    // clears the path for the other.
    explicit Profile(const std::string &contents)
    {
        char name[] = "/tmp/q32winiXXXXXX";
        int fd = mkstemp(name);
        path_ = name;
        FILE *file = fdopen(fd, "wb");
        std::fputs(contents.c_str(), file);
        // Flushes the buffered text and closes fd with it, so the file is complete before a lookup
        // reads it.
        std::fclose(file);
        PlatformSetProfilePath(path_.c_str());
    }
    ~Profile()
    {
        // Cleared before the file goes, so the setting does not name a deleted file.
        PlatformSetProfilePath(nullptr);
        std::remove(path_.c_str());
    }

private:
    std::string path_;
};

std::string ProfileString(const char *key, const char *defaultValue, DWORD size, DWORD *copied = nullptr)
{
    char out[32];
    // Leftover # marks would show up in the result if the call put its NUL too late. size must not
    // exceed the 32 bytes of out.
    std::fill(out, out + sizeof out, '#');
    DWORD got = GetProfileStringA("intl", key, defaultValue, out, size);
    if (copied)
        *copied = got;
    return out;
}

}  // namespace

TEST(Profile, ReadsTheIntlSection)
{
    // sThousand also stands under [windows], so a lookup that ignored sections would return X. The
    // blanks around names and the mixed line endings are deliberate.
    Profile profile(
        "; regional settings\r\n"
        "[windows]\r\n"
        "sThousand=X\r\n"
        "  [ INTL ]  \r\n"
        "  SThousand =  .  \r\n"
        "iMeasure=0\r\n"
        "iCountry=33 (France)\r\n"
        "iNegative=-2\r\n"
        "iEmpty=\r\n"
        "iWord=abc\r\n"
        "sQuoted=\" a b \"\r\n"
        "sLong=abcdef\n"
        "[other]\n"
        "iOther=5\n");
    EXPECT_EQ(ProfileString("sthousand", ",", 2), ".") << "keys and sections are case-insensitive";
    // The default is 1, so 0 proves the value came from the file.
    EXPECT_EQ(GetProfileIntA("intl", "iMeasure", 1), 0u);
    EXPECT_EQ(GetProfileIntA("intl", "iCountry", 1), 33u) << "the leading number";
    // The result is unsigned; the cast brings back the sign.
    EXPECT_EQ((int)GetProfileIntA("intl", "iNegative", 1), -2);
    // An empty value counts as missing and gives the default, unlike the word below, which gives
    // 0.
    EXPECT_EQ(GetProfileIntA("intl", "iEmpty", 7), 7u);
    EXPECT_EQ(GetProfileIntA("intl", "iWord", 7), 0u) << "present but no number";
    EXPECT_EQ(GetProfileIntA("intl", "iOther", 7), 7u) << "another section's key";
    EXPECT_EQ(GetProfileIntA("intl", "iMissing", 1), 1u);
    // The quotes are removed and protect the blanks inside them.
    EXPECT_EQ(ProfileString("sQuoted", "", 32), " a b ");

    DWORD copied = 0;
    EXPECT_EQ(ProfileString("sLong", ",", 2, &copied), "a") << "size - 1 characters and a NUL";
    EXPECT_EQ(copied, 1u);
    EXPECT_EQ(ProfileString("sLong", ",", 32, &copied), "abcdef");
    EXPECT_EQ(copied, 6u);
    EXPECT_EQ(ProfileString("sMissing", "dflt  ", 32, &copied), "dflt") << "trailing blanks go";
    EXPECT_EQ(copied, 4u);
    // A null default acts as an empty string.
    EXPECT_EQ(ProfileString("sMissing", nullptr, 32, &copied), "");
    EXPECT_EQ(copied, 0u);
}

TEST(Profile, MissingFileGivesDefaults)
{
    PlatformSetProfilePath("/nonexistent/q32/win.ini");
    EXPECT_EQ(GetProfileIntA("intl", "iMeasure", 1), 1u);
    EXPECT_EQ(ProfileString("sThousand", ",", 2), ",");
    // No Profile object is in use here, so the path has to be reset by hand.
    PlatformSetProfilePath(nullptr);
}
