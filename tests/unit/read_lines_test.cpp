// The read driver through the exports: every line form, the flags and constants of the
// callback, the host's stop, odd geometry and the end of the data. Its failure paths are
// swept, call by call, in fault_sweep_test.cpp.
#include <gtest/gtest.h>

#include "module/globals.h"
#include "pcx/read/read.h"
#include "read_test_support.h"
#include "support/reports.h"

using namespace readtest;

namespace {

Bytes Concat(const std::vector<Bytes> &parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A file of the layout whose decoded lines are `lines` (each planes x bytesPerLine bytes).
Bytes ImageFile(BYTE bits, BYTE version, BYTE planes, INT width, WORD bytesPerLine,
                const std::vector<Bytes> &lines, WORD paletteInfo = 1, const Bytes &tail = {})
{
    PcxHeader header = MakeHeader(bits, version, planes, width, (INT)lines.size(), bytesPerLine);
    header.paletteInfo = paletteInfo;
    for (int i = 0; i < 48; ++i)
        header.headerPalette[i] = (BYTE)(i * 5);
    return PcxFile(header, Rle(Concat(lines)), tail);
}

// Shared by ConvertsEveryLineForm and ShortPlaneLinesLeaveZerosBehind, whose tables fill the
// fields by position: a new or moved field has to be carried into both.
struct FormCase {
    const char *name;
    BYTE bits, version, planes;
    WORD paletteInfo;
    INT width;
    // Counts one plane; `line` holds planes x bytesPerLine bytes, plane after plane.
    WORD bytesPerLine;
    Bytes line;            // the decoded line
    size_t copy;           // bytes of the host's line looked at
    const char *hostLine;  // what the host gets
};

TEST(ReadLines, ConvertsEveryLineForm)
{
    // The high bit of a byte is the leftmost pixel. With 4 planes, pixel 0 is set in 0xFF and
    // 0x81, planes 0 and 3, so it becomes 1 + 8 = 09; pixel 8 comes from the second bytes C0 40 80
    // 3F, is set in planes 0 and 2, and becomes 1 + 4 = 05. With the built-in colours plane 0
    // weighs 4 and plane 2 weighs 1, which turns 01 into 04 and 03 into 06. Packed pixels go the
    // same way: 0x1B is 00 01 10 11 in bits.
    const FormCase cases[] = {
        {"black and white: the bytes as decoded, up to bytesPerLine", 1, 5, 1, 1, 10, 4,
         {0xA5, 0xFF, 0x12, 0x34}, 4, "A5 FF 12 34"},
        {"grey: one byte per pixel", 8, 5, 1, 2, 3, 4, {0x10, 0x20, 0xD0, 0x99}, 4,
         "10 20 D0 99"},
        {"4 planes", 1, 5, 4, 1, 10, 2, {0xFF, 0xC0, 0x0F, 0x40, 0x00, 0x80, 0x81, 0x3F}, 10,
         "09 01 01 01 03 03 03 0B 05 03"},
        {"3 planes, header palette: plane k is index bit k", 1, 5, 3, 1, 10, 2,
         {0xFF, 0xC0, 0x0F, 0x40, 0x00, 0x80}, 10, "01 01 01 01 03 03 03 03 05 03"},
        {"3 planes, built-in 8 colours: plane 0 is index bit 2", 1, 4, 3, 1, 10, 2,
         {0xFF, 0xC0, 0x0F, 0x40, 0x00, 0x80}, 10, "04 04 04 04 06 06 06 06 05 06"},
        {"4 bits", 4, 5, 1, 1, 5, 4, {0x12, 0x34, 0x5F, 0xAB}, 5, "01 02 03 04 05"},
        {"2 bits", 2, 5, 1, 1, 5, 2, {0x1B, 0xE4}, 5, "00 01 02 03 03"},
        {"24 bits, each plane in its own slot", 8, 5, 3, 1, 3, 6,
         {10, 11, 12, 13, 14, 15, 20, 21, 22, 23, 24, 25, 30, 31, 32, 33, 34, 35}, 9,
         "0A 14 1E 0B 15 1F 0C 16 20"},
        {"24 bits, odd width: the pixel past the line is interleaved too", 8, 5, 3, 1, 3, 4,
         {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}, 12,
         "0A 14 1E 0B 15 1F 0C 16 20 0D 17 21"},
    };
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.name);
        ReportRecorder recorder;
        Bytes tail = c.bits == 8 && c.planes == 1 && c.paletteInfo != 2 ? EndPalette() : Bytes();
        // Both lines of the image are the same, so the second comparison shows that converting one
        // line leaves nothing behind that alters the next.
        ReadOutcome outcome = ReadThroughExports(
            ImageFile(c.bits, c.version, c.planes, c.width, c.bytesPerLine, {c.line, c.line},
                      c.paletteInfo, tail),
            c.copy);
        EXPECT_EQ(outcome.result, 1);
        ASSERT_EQ(outcome.lines.size(), 2u);
        EXPECT_EQ(Hex(outcome.lines[0]), c.hostLine);
        EXPECT_EQ(Hex(outcome.lines[1]), c.hostLine);
        EXPECT_EQ(recorder.contexts(), "");
    }
}

TEST(ReadLines, CallsTheHostWithItsConstants)
{
    // The flags are a sum: 1 in each call, 4 added for the first line, 2 for the last. A single
    // line is both, 4 + 2 + 1 = 7; four lines give 5, 1, 1, 3.
    const struct {
        INT height;
        const char *flags;
    } cases[] = {{1, "7"}, {2, "5 3"}, {4, "5 1 1 3"}};
    for (const auto &c : cases) {
        std::vector<Bytes> lines((size_t)c.height, Bytes(4, 1));
        // Grey (paletteInfo 2), with 4 bytes stored for 3 pixels, so the width check below tells
        // pixels from stored bytes.
        Bytes content = ImageFile(8, 5, 1, 3, 4, lines, 2);
        TestFile file(content);
        HGLOBAL block = (HGLOBAL)qfPcxGetFileData(file.handle(), 0, 0, 0);
        ASSERT_NE(block, (HGLOBAL)0);
        LineSink sink(3);
        EXPECT_EQ(qfPcxFileRead(file.handle(), 0, block, sink.hostArg(), sink.callback(), 0), 1);
        EXPECT_EQ(sink.flags(), c.flags);
        for (size_t i = 0; i < sink.calls.size(); ++i) {
            const LineCall &call = sink.calls[i];
            EXPECT_EQ(call.hostArg, sink.hostArg());
            EXPECT_EQ(call.zero, 0u);
            EXPECT_EQ(call.index, (INT)i);
            EXPECT_EQ(call.width, 3);
            EXPECT_EQ(call.one, 1);
            EXPECT_EQ(call.lines, readLineArray);
            EXPECT_EQ(call.minusOne, -1);
            EXPECT_EQ(call.seven, 7);
        }
        ReleaseFileData(block);
    }
}

// The driver returns the host's answer as its own result. Ending on 0 or -1 costs the file data
// its palette, while 2 keeps it. A stop is not an error, so no report is expected.
TEST(ReadLines, StopsWhenTheHostSaysSo)
{
    struct Case {
        const char *name;
        INT stopIndex, stopResult, answer;
        INT result;
        size_t calls;
        bool paletteKept;
    };
    // The stopping call counts too: a stop at index 3 makes 4 calls. In the last case all 5 lines
    // are handed over, yet the 0 for the final one still decides the result and drops the palette.
    // Index -1 matches no line.
    const Case cases[] = {
        {"0 at line 3", 3, 0, 1, 0, 4, false},
        {"-1 at the first line", 0, -1, 1, -1, 1, false},
        {"2 for every line", -1, 0, 2, 2, 5, true},
        {"0 at the last line", 4, 0, 1, 0, 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes content = ImageFile(1, 5, 4, 8, 2, std::vector<Bytes>(5, Bytes(8, 0x55)));
        TestFile file(content);
        ReportRecorder recorder;
        HGLOBAL block = (HGLOBAL)qfPcxGetFileData(file.handle(), 0, 0, 0);
        ASSERT_NE(block, (HGLOBAL)0);
        // Without a palette at this point, finding 0 after the read would prove nothing.
        ASSERT_NE(CopyFileData(block).palette, 0u);
        LineSink sink(8);
        sink.answer = c.answer;
        sink.stopAt(c.stopIndex, c.stopResult);
        EXPECT_EQ(qfPcxFileRead(file.handle(), 0, block, sink.hostArg(), sink.callback(), 0),
                  c.result);
        EXPECT_EQ(sink.calls.size(), c.calls);
        EXPECT_EQ(CopyFileData(block).palette != 0, c.paletteKept);
        EXPECT_EQ(recorder.contexts(), "");
        ReleaseFileData(block);
    }
}

TEST(ReadLines, ImageWithoutLines)
{
    PcxHeader header = MakeHeader(1, 5, 4, 8, 1, 2);
    // In 16 bits 65535 is -1, so with a first row of 0 the sum last - first + 1 comes to 0.
    header.yMax = 65535;  // height 0
    TestFile file(PcxFile(header, {}));
    ReportRecorder recorder;
    HGLOBAL block = (HGLOBAL)qfPcxGetFileData(file.handle(), 0, 0, 0);
    ASSERT_NE(block, (HGLOBAL)0);
    LineSink sink(1);
    EXPECT_EQ(qfPcxFileRead(file.handle(), 0, block, sink.hostArg(), sink.callback(), 0), 0);
    EXPECT_EQ(sink.calls.size(), 0u);
    EXPECT_EQ(CopyFileData(block).palette, 0u);
    EXPECT_EQ(recorder.contexts(), "");
    ReleaseFileData(block);
}

// Pseudo-random plane-lines for a layout.
std::vector<Bytes> RandomLines(size_t count, size_t lineBytes, unsigned seed)
{
    std::vector<Bytes> lines(count, Bytes(lineBytes));
    unsigned state = seed;
    for (Bytes &line : lines)
        for (BYTE &b : line) {
            // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on each run.
            state = state * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short periods; bits 16 to 23 vary
            // better.
            b = (BYTE)(state >> 16);
        }
    return lines;
}

// The same lines with every plane-line padded to newBytesPerLine with fill.
std::vector<Bytes> Padded(const std::vector<Bytes> &lines, size_t planes, size_t bytesPerLine,
                          size_t newBytesPerLine, BYTE fill)
{
    std::vector<Bytes> padded;
    for (const Bytes &line : lines) {
        Bytes wide;
        for (size_t p = 0; p < planes; ++p) {
            // The padding goes after each plane, not once after the whole line, because plane p
            // starts at p x bytesPerLine. Going from 2 to 102 bytes moves plane 1 from offset 2 to
            // offset 102.
            wide.insert(wide.end(), line.begin() + (long)(p * bytesPerLine),
                        line.begin() + (long)((p + 1) * bytesPerLine));
            // newBytesPerLine must not be below bytesPerLine: the difference is unsigned and would
            // wrap to a huge count.
            wide.insert(wide.end(), newBytesPerLine - bytesPerLine, fill);
        }
        padded.push_back(wide);
    }
    return padded;
}

TEST(ReadLines, PaddedLinesReadLikeTightOnes)
{
    // bytesPerLine far above the width: the decoder fills planes x bytesPerLine bytes, more
    // than planes x width + 64, and the pixels stay those of the tight file.
    struct Case {
        const char *name;
        BYTE bits, planes;
        WORD paletteInfo;
        INT width;
        WORD bytesPerLine;
    };
    const Case cases[] = {
        {"black and white", 1, 1, 1, 9, 2},  {"grey", 8, 1, 2, 3, 4},
        {"256 colours", 8, 1, 1, 1, 2},      {"4 planes", 1, 4, 1, 3, 2},
        {"3 planes", 1, 3, 1, 17, 4},        {"4 bits", 4, 1, 1, 3, 2},
        {"2 bits", 2, 1, 1, 7, 2},           {"24 bits", 8, 3, 1, 3, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> lines = RandomLines(3, (size_t)c.planes * c.bytesPerLine, c.width);
        // One 8-bit plane takes its colours from the end of the file unless paletteInfo is 2, the
        // grey form. In this table the 256 colours case alone gets the tail.
        Bytes tail = c.bits == 8 && c.planes == 1 && c.paletteInfo != 2 ? EndPalette() : Bytes();
        ReportRecorder recorder;
        ReadOutcome tight = ReadThroughExports(
            ImageFile(c.bits, 5, c.planes, c.width, c.bytesPerLine, lines, c.paletteInfo, tail));
        // The fill 0xC7 has its two top bits set, which marks a run count in PCX data, so it
        // cannot be stored as a plain byte. A run covers at most 63 bytes, so 100 of them need at
        // least two runs.
        for (WORD extra : {100, 1000}) {
            WORD wide = (WORD)(c.bytesPerLine + extra);
            ReadOutcome padded = ReadThroughExports(
                ImageFile(c.bits, 5, c.planes, c.width, wide,
                          Padded(lines, c.planes, c.bytesPerLine, wide, 0xC7),
                          c.paletteInfo, tail));
            EXPECT_EQ(padded.result, 1);
            ASSERT_EQ(padded.lines.size(), 3u);
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(Hex(padded.lines[i]), Hex(tight.lines[i])) << "line " << i;
        }
        EXPECT_EQ(recorder.contexts(), "");
    }
}

TEST(ReadLines, ShortPlaneLinesLeaveZerosBehind)
{
    // Identification refuses such files; a host that widens its block afterwards still gets
    // nothing past the read driver's buffers: the whole width, zeros past the decoded bytes.
    const FormCase cases[] = {
        {"black and white, 40 pixels in 2 bytes", 1, 5, 1, 1, 40, 2, {0xF0, 0x0F}, 5,
         "F0 0F 00 00 00"},
        {"grey, 10 pixels in 2 bytes", 8, 5, 1, 2, 10, 2, {0x31, 0x32}, 10,
         "31 32 00 00 00 00 00 00 00 00"},
        {"4 planes, 12 pixels in 1 byte each", 1, 5, 4, 1, 12, 1, {0x80, 0x80, 0x80, 0x80}, 12,
         "0F 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const FormCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Identified with the width its plane-lines hold, read with the wider one.
        const INT heldWidth = c.bytesPerLine * 8 / c.bits;
        Bytes file = ImageFile(c.bits, c.version, c.planes, heldWidth, c.bytesPerLine,
                               {c.line, c.line}, c.paletteInfo);
        EXPECT_EQ(ReadThroughExports(Bytes(file)).result, 1);
        ReadOutcome outcome = ReadThroughExports(
            file, c.copy, [width = c.width](FileData *fileData) { fileData->width = width; });
        EXPECT_EQ(outcome.result, 1);
        ASSERT_EQ(outcome.lines.size(), 2u);
        EXPECT_EQ(Hex(outcome.lines[1]), c.hostLine);
    }
}

TEST(ReadLines, RefusesWhatItCannotRead)
{
    PcxHeader negative = MakeHeader(1, 5, 4, 8, 2, 2);
    // The width is xMax - xMin + 1: here 5 - 10 + 1 = -4, and for the other header 4 - 5 + 1 = 0.
    negative.xMin = 10;
    negative.xMax = 5;  // width -4
    PcxHeader empty = MakeHeader(8, 5, 1, 8, 2, 2);
    empty.xMin = 5;
    empty.xMax = 4;  // width 0
    struct Case {
        const char *name;
        Bytes content;
    };
    // 0x11 is below 0xC0 and decodes as itself, so 40 bytes exceed the 16 and 4 that two lines of
    // these layouts take: the failure cannot come from missing data.
    const Case cases[] = {
        {"width -4", PcxFile(negative, Bytes(40, 0x11))},
        {"width 0", PcxFile(empty, Bytes(40, 0x11), EndPalette())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportRecorder recorder;
        ReadOutcome outcome = ReadThroughExports(c.content, 1);
        // Identification accepts both files, so the refusal below is the read driver's own.
        ASSERT_NE(outcome.identified, 0);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.lines.size(), 0u);
        EXPECT_EQ(outcome.fileData.palette, 0u);
        EXPECT_EQ(recorder.contexts(), "822/2/1");
        ASSERT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(recorder.reports[0].messageId, 7123);
    }
}

TEST(ReadLines, RefusesALayoutThatDoesNotHoldTogether)
{
    // A host block whose fields do not match each other.
    struct Case {
        const char *name;
        SHORT pcxType;
        WORD bitsPerPlane, planes;
    };
    const Case cases[] = {
        {"3-plane type with 1 plane", Rgb8, 1, 1},
        {"24-bit type with 1 plane", TrueColor24, 8, 1},
        {"unknown type", 0, 8, 1},
        {"bits per plane 3", Indexed16, 3, 1},
        {"2 bits, 4 planes", Indexed16, 2, 4},
        {"8 bits, 4 planes", Indexed256, 8, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestFile file(Bytes(200, 0x01));
        // Filled by hand, without identification. Zeroed memory leaves the fields not set below at
        // 0, the palette among them, so GlobalFree is enough at the end.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FileData));
        FileData *fileData = (FileData *)GlobalLock(block);
        fileData->width = 4;
        fileData->height = 2;
        fileData->layout = {5, 4, 0, 128, 0, c.planes, c.pcxType, c.bitsPerPlane};
        GlobalUnlock(block);
        ReportRecorder recorder;
        LineSink sink(4);
        EXPECT_EQ(qfPcxFileRead(file.handle(), 0, block, sink.hostArg(), sink.callback(), 0), 0);
        EXPECT_EQ(sink.calls.size(), 0u);
        // The same context as for a width of 0 or less, and again before a line reaches the host.
        EXPECT_EQ(recorder.contexts(), "822/2/1");
        GlobalFree(block);
    }
}

TEST(ReadLines, EndsWhereTheDataEnds)
{
    struct Case {
        const char *name;
        Bytes data;
        size_t lines;  // handed over before the failure
        const char *contexts;
    };
    // 4 planes of 1 byte make 4 bytes a line. Six bytes fill the first line and half of the
    // second. 0xC4 announces four copies of a value that is not there, which is reported under a
    // context of its own.
    const Case cases[] = {
        {"inside the second line", {1, 2, 3, 4, 5, 6}, 1, "822/6/2"},
        {"no data", {}, 0, "822/6/2"},
        {"run without its value", {1, 2, 3, 4, 0xC4}, 1, "822/6/1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PcxHeader header = MakeHeader(1, 5, 4, 8, 3, 1);
        ReportRecorder recorder;
        ReadOutcome outcome = ReadThroughExports(PcxFile(header, c.data));
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.lines.size(), c.lines);
        EXPECT_EQ(outcome.fileData.palette, 0u);
        EXPECT_EQ(recorder.contexts(), c.contexts);
    }
}

TEST(ReadLines, IgnoresWhatFollowsTheLastLine)
{
    // The last run crosses the end of the image; the palette block after it is never decoded.
    PcxHeader header = MakeHeader(8, 5, 1, 4, 2, 4);
    ReportRecorder recorder;
    ReadOutcome outcome =
        ReadThroughExports(PcxFile(header, {0xC6, 0x05, 0xC8, 0x06}, EndPalette()));
    EXPECT_EQ(outcome.result, 1);
    ASSERT_EQ(outcome.lines.size(), 2u);
    EXPECT_EQ(Hex(outcome.lines[0]), "05 05 05 05");
    EXPECT_EQ(Hex(outcome.lines[1]), "05 05 06 06");
    EXPECT_EQ(recorder.contexts(), "");
}

}  // namespace
