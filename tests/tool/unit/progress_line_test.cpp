// The progress bar's line: within the terminal's width whatever the name, the name
// shortened in its middle, its bytes made safe to show.
#include <gtest/gtest.h>

#include <string>

#include "tools/q32pcx/batch/progress.h"

namespace {

std::string Repeat(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

}  // namespace

TEST(ProgressLine, FitsEveryWidthWithEveryName)
{
    const std::string names[] = {
        "",
        "a.pcx",
        "photos/holiday/" + Repeat("long-", 40) + "name.pcx",
        Repeat("\xC3\xA9", 90) + ".ppm",             // é: one cell each
        Repeat("\xE5\x86\x99", 50) + ".png",         // 写: two cells each
        "bad\xFF\xFE" "bytes\x1B[31m\n.pcx",         // not UTF-8, an escape, a newline
        Repeat("e\xCC\x81", 60),                     // e and a combining accent
    };
    for (const std::string &name : names) {
        for (int columns = 1; columns <= 130; ++columns) {
            for (const char *prefix : {"", "7/12", "1234/99999"}) {
                std::string line = ProgressLine(prefix, name, 57, columns);
                SCOPED_TRACE(testing::Message() << "columns " << columns << ", " << line);
                EXPECT_LE(TerminalWidth(line), (size_t)(columns - 1));
                EXPECT_EQ(line.find('\x1B'), std::string::npos);
                EXPECT_EQ(line.find('\n'), std::string::npos);
                EXPECT_EQ(line.find('\r'), std::string::npos);
                if (columns > 30) {
                    EXPECT_NE(line.find(" 57%"), std::string::npos);
                }
            }
        }
    }
}

TEST(ProgressLine, WholeWhenItFitsShortenedInTheMiddleWhenNot)
{
    EXPECT_EQ(ProgressLine("3/15", "a.pcx", 50, 80),
              "3/15 a.pcx [###############...............]  50%");
    EXPECT_EQ(ProgressLine("", "a.pcx", 100, 80), "a.pcx [##############################] 100%");
    std::string name = "photos/2024/" + Repeat("x", 60) + "/IMG_0042.pcx";
    std::string line = ProgressLine("3/15", name, 0, 60);
    EXPECT_EQ(TerminalWidth(line), 59u);
    EXPECT_EQ(line.compare(0, 12, "3/15 photos/"), 0) << line;
    EXPECT_NE(line.find("...xxxx"), std::string::npos) << line;
    EXPECT_NE(line.find("x/IMG_0042.pcx [......"), std::string::npos) << line;
    // Too narrow for a bar and a name: the numbers alone.
    EXPECT_EQ(ProgressLine("3/15", name, 9, 11), "3/15    9%");
}

TEST(ProgressLine, CellsOfCharacters)
{
    EXPECT_EQ(TerminalWidth("abc"), 3u);
    EXPECT_EQ(TerminalWidth("\xC3\xA9t\xC3\xA9"), 3u);         // été
    EXPECT_EQ(TerminalWidth("\xE5\x86\x99\xE7\x9C\x9F"), 4u);  // 写真
    EXPECT_EQ(TerminalWidth("e\xCC\x81"), 1u);                 // e + combining acute
    EXPECT_EQ(TerminalWidth("\xFF\xC3"), 2u);                  // two '?'
}
