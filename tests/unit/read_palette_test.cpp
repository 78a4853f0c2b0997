// Palettes: from the header, from the end of the file, from the built-in tables.
#include <gtest/gtest.h>

#include "pcx/read/read.h"
#include "read_test_support.h"
#include "support/reports.h"
#ifndef _WIN32
#include "support/platform_state.h"
#endif

using namespace readtest;

namespace {

// A file whose byte i is (i * 7) & 0xFF, with an end block when asked.
Bytes Pattern(size_t size)
{
    // 7 shares no factor with 256, so the values repeat only after 256 bytes and entries read from
    // a slightly wrong place show up.
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (BYTE)(i * 7);
    return bytes;
}

std::string PatternEntries(size_t from, int count)
{
    // Writes the expected text, red,green,blue in decimal, reduced to a byte as in Pattern. From
    // 16 the first entry is 16 x 7, 17 x 7, 18 x 7: "112,119,126".
    std::string text;
    for (int i = 0; i < count; ++i) {
        size_t at = from + 3 * (size_t)i;
        text += (i ? " " : "") + std::to_string((BYTE)(at * 7)) + "," +
                std::to_string((BYTE)((at + 1) * 7)) + "," + std::to_string((BYTE)((at + 2) * 7));
    }
    return text;
}

TEST(ReadPalette, TakesTheEntriesFromTheirPlace)
{
    struct Case {
        WORD count;
        SHORT pos;
    };
    const Case cases[] = {{4, 16}, {8, 16}, {16, 16}, {2, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " at " + std::to_string(c.pos));
        TestFile file(Pattern(300));
        PcxLayout layout = {5, 0, c.pos, 128, c.count, 1, Indexed16, 1};
        ReportRecorder recorder;
        HPALETTE palette = ReadPalette(file.handle(), &layout);
        ASSERT_NE(palette, (HPALETTE)0);
        // Asking for one entry more than expected lets a surplus entry show in the text.
        EXPECT_EQ(PaletteText(palette, c.count + 1u), PatternEntries((size_t)c.pos, c.count));
        EXPECT_EQ(file.position(), c.pos + 3 * c.count);
        EXPECT_EQ(recorder.contexts(), "");
        DeleteObject((HGDIOBJ)palette);
    }
}

TEST(ReadPalette, FindsTheEndBlockFromTheEndOfTheFile)
{
    Bytes content = Pattern(1000);
    // The end block takes 769 bytes: this marker at offset 231, then 256 x 3 colour bytes from
    // 232. The pattern alone would leave 0x51 here.
    content[1000 - 769] = 0x0C;
    TestFile file(content);
    // palettePos is not where the block is looked for.
    PcxLayout layout = {5, 0, 16, 128, 256, 1, Indexed256, 8};
    // Entries taken from palettePos would begin with 112; those from offset 232 begin with 232 x 7
    // = 1624, which is 88 in a byte.
    HPALETTE palette = ReadPalette(file.handle(), &layout);
    ASSERT_NE(palette, (HPALETTE)0);
    EXPECT_EQ(PaletteText(palette, 257), PatternEntries(1000 - 768, 256));
    DeleteObject((HGDIOBJ)palette);
}

TEST(ReadPalette, ReportsWhatItCannotRead)
{
    Bytes noMarker = Pattern(1000);
    noMarker[1000 - 769] = 0x0D;
    struct Case {
        const char *name;
        Bytes content;
        WORD count;
        SHORT pos;
        const char *contexts;
        INT message;
    };
    // 16 entries from offset 16 need 64 bytes and the file has 60. A file of 768 bytes is one
    // short of marker plus colours.
    const Case cases[] = {
        {"no entries", Pattern(300), 0, 16, "821/5/1", 7123},
        {"ends in the header palette", Pattern(60), 16, 16, "821/5/5", 7121},
        {"before the start", Pattern(300), 4, -3, "821/5/5", 7121},
        {"marker not 0x0C", noMarker, 256, -769, "821/5/4", 7121},
        {"768 bytes", Pattern(768), 256, -769, "821/5/4", 7121},
        {"empty", {}, 256, -769, "821/5/4", 7121},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestFile file(c.content);
        // The type stays Indexed16 in all cases, yet those with 256 entries report 821/5/4 and not
        // 821/5/5, so the type is not what selects the end block.
        PcxLayout layout = {5, 0, c.pos, 128, c.count, 1, Indexed16, 1};
        ReportRecorder recorder;
        EXPECT_EQ(ReadPalette(file.handle(), &layout), (HPALETTE)0);
        EXPECT_EQ(recorder.contexts(), c.contexts);
        ASSERT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(recorder.reports[0].messageId, c.message);
    }
}

TEST(ReadPalette, BuildsTheBuiltInTables)
{
    struct Case {
        DWORD count;
        const char *entries;
    };
    // The order of the colour bits differs between the tables. In the 16-colour one index bit 0 is
    // blue and bit 2 red, so entry 1 is 0,0,128; in the 8-colour one bit 0 is red and bit 2 blue,
    // so entry 1 is 255,0,0.
    const Case cases[] = {
        {16, "0,0,0 0,0,128 0,128,0 0,128,128 128,0,0 128,0,128 128,128,0 128,128,128 "
             "192,192,192 0,0,255 0,255,0 0,255,255 255,0,0 255,0,255 255,255,0 255,255,255"},
        {8, "0,0,0 255,0,0 0,255,0 255,255,0 0,0,255 255,0,255 0,255,255 255,255,255"},
        {4, "0,0,0 255,0,0 0,255,0 255,255,0"},  // any count but 16 takes the 8-colour table
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        HPALETTE palette = MakeDefaultPalette(c.count);
        ASSERT_NE(palette, (HPALETTE)0);
        EXPECT_EQ(PaletteText(palette, c.count + 1), c.entries);
        DeleteObject((HGDIOBJ)palette);
    }
    // More entries than the 8-colour table holds cannot be built from it.
    ReportRecorder recorder;
    EXPECT_EQ(MakeDefaultPalette(9), (HPALETTE)0);
    EXPECT_EQ(MakeDefaultPalette(256), (HPALETTE)0);
    EXPECT_EQ(recorder.contexts(), "");
}

#ifndef _WIN32
TEST(ReadPalette, RoomForEveryEntryRead)
{
    // 21846 entries are 65538 bytes: more than 16 bits can count. Every one of them is read
    // into room of its own (the last entry is the file's bytes at 16 + 3 x 21845).
    TestFile file(Pattern(70000));
    PcxLayout layout = {5, 0, 16, 128, 21846, 1, Indexed16, 1};
    ReportRecorder recorder;
    NothingLeftBehind nothingLeft;
    HPALETTE palette = ReadPalette(file.handle(), &layout);
    ASSERT_NE(palette, (HPALETTE)0);
    // Called without a buffer, GetPaletteEntries returns the number of entries.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 21846u);
    PALETTEENTRY last = {};
    ASSERT_EQ(GetPaletteEntries(palette, 21845, 1, &last), 1u);
    // Offset 65551, where the pattern holds 105, 112 and 119.
    const size_t at = 16 + 3 * 21845;
    EXPECT_EQ(last.peRed, (BYTE)(at * 7));
    EXPECT_EQ(last.peGreen, (BYTE)((at + 1) * 7));
    EXPECT_EQ(last.peBlue, (BYTE)((at + 2) * 7));
    EXPECT_EQ(recorder.contexts(), "");
    DeleteObject((HGDIOBJ)palette);
}

TEST(ReadPalette, DefaultPaletteFailsWithoutAReport)
{
    // Every platform call of building the table fails in turn: no palette and no report (the
    // caller reports), nothing left behind; a failure that goes unnoticed changes nothing.
    FaultScope faults;
    // Calls of each kind made by a clean build. They bound the sweep, which must build with the
    // same 16 entries for its nth call to be the same one.
    long made[PlatformCallCount_] = {};
    std::string clean;
    {
        NothingLeftBehind nothingLeft;
        PlatformResetFaults();
        HPALETTE palette = MakeDefaultPalette(16);
        // Counted before PaletteText and DeleteObject run, as their calls are not part of the
        // build.
        for (int call = 0; call < PlatformCallCount_; ++call)
            made[call] = PlatformCallsMade((PlatformCall)call);
        ASSERT_NE(palette, (HPALETTE)0);
        clean = PaletteText(palette, 17);
        DeleteObject((HGDIOBJ)palette);
    }
    int failed = 0;
    for (int call = 0; call < PlatformCallCount_; ++call) {
        for (long nth = 1; nth <= made[call]; ++nth) {
            SCOPED_TRACE("call kind " + std::to_string(call) + ", call " + std::to_string(nth));
            ReportRecorder recorder;
            NothingLeftBehind nothingLeft;
            PlatformResetFaults();
            PlatformFailNth((PlatformCall)call, nth);
            HPALETTE palette = MakeDefaultPalette(16);
            // Cleared before the checks, so that a fault not yet used up cannot hit PaletteText or
            // DeleteObject.
            PlatformResetFaults();
            if (palette) {
                EXPECT_EQ(PaletteText(palette, 17), clean);
                DeleteObject((HGDIOBJ)palette);
            } else {
                ++failed;
            }
            EXPECT_EQ(recorder.contexts(), "");
        }
    }
    // Guards the sweep itself: if no fault took effect, the checks above would pass without
    // testing a failure.
    EXPECT_GT(failed, 0) << "no call of the built-in palette can fail";
}
#endif

}  // namespace
