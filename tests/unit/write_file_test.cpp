// Whole files through qfPcxFileWrite: the byte-exact layouts, the padding written
// into the host's line, the callback protocol, and the FileData update.
#include <gtest/gtest.h>

#include "module/exports.h"
#include "pcx/write/write.h"
#include "support/q32misc.h"
#include "support/reports.h"
#include "write_test_support.h"

namespace {

// Holds copies, so a test can look at the outcome after the file and the block are gone.
struct Written {
    INT result;
    Bytes file;
    Bytes before;  // the FileData block before the write
    Bytes after;
    FileData fileData;  // after, as a record (zeros past a short block)
    std::string reports;
};

// Frees the block it makes, but a palette in image stays with the caller, who must keep it alive
// until this returns and delete it afterwards.
Written WriteImage(const ImageFields &image, LineSource &source, size_t blockSize = 754)
{
    ReportRecorder recorder;
    TestFile file;
    HGLOBAL block = MakeFileData(image, blockSize);
    Written written;
    written.before = BlockBytes(block);
    written.result = qfPcxFileWrite(file.handle(), block, source.hostArg(), source.callback());
    written.file = file.bytes();
    written.after = BlockBytes(block);
    // A write that fails can leave a block shorter than FileData. Clearing the record first and
    // copying the smaller size keeps the read inside the block and the rest zero.
    std::memset(&written.fileData, 0, sizeof written.fileData);
    std::memcpy(&written.fileData, written.after.data(),
                written.after.size() < sizeof(FileData) ? written.after.size() : sizeof(FileData));
    written.reports = recorder.contexts();
    GlobalFree(block);
    return written;
}

// The marker byte 0C and 256 grey triples make 769 bytes, the size of the palette block at the end
// of 256-colour files.
Bytes GreyRampBlock()
{
    Bytes block = {0x0C};
    for (int i = 0; i < 256; i++)
        block.insert(block.end(), {(BYTE)i, (BYTE)i, (BYTE)i});
    return block;
}

// The data offset is missing here because ExpectLayout expects 128 for all types. A palettePos of
// -769 counts back from the end of the file, 16 is a position in the header, and 0 goes with a
// paletteCount of 0.
struct ExpectedLayout {
    WORD version, bytesPerLine;
    SHORT palettePos;
    WORD paletteCount, planes;
    SHORT pcxType;
    WORD bitsPerPlane;
};

void ExpectLayout(const PcxLayout &layout, const ExpectedLayout &expected, const char *what)
{
    EXPECT_EQ(layout.version, expected.version) << what;
    EXPECT_EQ(layout.bytesPerLine, expected.bytesPerLine) << what;
    EXPECT_EQ(layout.palettePos, expected.palettePos) << what;
    EXPECT_EQ(layout.dataOffset, 128) << what;
    EXPECT_EQ(layout.paletteCount, expected.paletteCount) << what;
    EXPECT_EQ(layout.planes, expected.planes) << what;
    EXPECT_EQ(layout.pcxType, expected.pcxType) << what;
    EXPECT_EQ(layout.bitsPerPlane, expected.bitsPerPlane) << what;
}

TEST(WriteFile, Indexed256FiveByTwoWithTheGreyRamp)
{
    // Five pixels are padded to six bytes with FF, which needs C1 in front, so each line takes
    // seven token bytes. The file is 128 + 7 + 7 + 769 = 911 bytes long.
    LineSource source(WithSlack({{0x10, 0x20, 0x30, 0x40, 0x50}, {0x01, 0x02, 0x03, 0x04, 0x05}}));
    Written w = WriteImage({5, 2, Indexed256}, source);
    ASSERT_EQ(w.result, 1) << w.reports;
    EXPECT_EQ(w.reports, "");
    ASSERT_EQ(w.file.size(), 911u);
    // The size is stored as the last column and row, low byte first: 04 00 for width 5 and 01 00
    // for height 2.
    EXPECT_EQ(Hex(Slice(w.file, 0, 16)), "0A 05 01 08 00 00 00 00 04 00 01 00 48 00 48 00");
    EXPECT_EQ(Hex(Slice(w.file, 64, 10)), "00 01 06 00 01 00 00 04 00 03");
    EXPECT_EQ(Hex(Slice(w.file, 128, 7)), "10 20 30 40 50 C1 FF");
    EXPECT_EQ(Hex(Slice(w.file, 135, 7)), "01 02 03 04 05 C1 FF");
    EXPECT_EQ(Slice(w.file, 142, 769), GreyRampBlock());
    ExpectLayout(w.fileData.layout, {5, 6, -769, 256, 1, Indexed256, 8}, "Indexed256");
}

TEST(WriteFile, Indexed16TenByOneWithItsPaletteInTheHeader)
{
    // The three components have separate ranges, so a swapped or shifted colour cannot pass by
    // chance.
    std::vector<PALETTEENTRY> entries;
    for (int i = 0; i < 16; i++)
        entries.push_back({(BYTE)i, (BYTE)(100 + i), (BYTE)(200 + i), 0});
    HPALETTE palette = MakePalette(entries);
    LineSource source(WithSlack({{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0F}}));
    Written w = WriteImage({10, 1, Indexed16, 720000, 720000, palette}, source);
    DeleteObject(palette);
    ASSERT_EQ(w.result, 1) << w.reports;
    Bytes expectedPalette;
    for (int i = 0; i < 16; i++)
        expectedPalette.insert(expectedPalette.end(), {(BYTE)i, (BYTE)(100 + i), (BYTE)(200 + i)});
    EXPECT_EQ(Slice(w.file, 16, 48), expectedPalette);
    // The count of 100 is more than the file has left, and Slice then gives just the rest. Surplus
    // bytes behind the nine tokens would therefore show in the comparison.
    EXPECT_EQ(Hex(Slice(w.file, 128, 100)), "55 7F 33 7F 0F 7F 00 C1 FF");
    ExpectLayout(w.fileData.layout, {5, 2, 16, 16, 4, Indexed16, 1}, "Indexed16");
}

TEST(WriteFile, PalettesWithoutAHandleAreRamps)
{
    LineSource lines16(RandomLines(Indexed16, 3, 1, 1));
    Written w = WriteImage({3, 1, Indexed16}, lines16);
    ASSERT_EQ(w.result, 1);
    // The 16-colour ramp counts 0, 1, 2 up to 15 in each component and is not stretched to 255.
    Bytes ramp16;
    for (int i = 0; i < 16; i++)
        ramp16.insert(ramp16.end(), {(BYTE)i, (BYTE)i, (BYTE)i});
    EXPECT_EQ(Slice(w.file, 16, 48), ramp16);

    LineSource grey(RandomLines(Gray256, 3, 2, 2));
    w = WriteImage({3, 2, Gray256}, grey);
    ASSERT_EQ(w.result, 1);
    // Keeps the subtraction of 769 below from wrapping around on a file that is too short.
    ASSERT_GE(w.file.size(), 128u + 769u);
    EXPECT_EQ(Slice(w.file, w.file.size() - 769, 769), GreyRampBlock());
    ExpectLayout(w.fileData.layout, {5, 4, -769, 256, 1, Gray256, 8}, "Gray256");
}

TEST(WriteFile, EntriesThePaletteLacksAreBlack)
{
    // Entry 0 is 1, 2, 3, so none of the twenty given entries is black and the end of the palette
    // is plain to see. The flag byte AA must not reach the file.
    std::vector<PALETTEENTRY> entries;
    for (int i = 0; i < 20; i++)
        entries.push_back({(BYTE)(i + 1), (BYTE)(i + 2), (BYTE)(i + 3), 0xAA});
    HPALETTE palette = MakePalette(entries);
    LineSource source(RandomLines(Indexed256, 4, 1, 3));
    Written w = WriteImage({4, 1, Indexed256, 0, 0, palette}, source);
    DeleteObject(palette);
    ASSERT_EQ(w.result, 1);
    Bytes expected = {0x0C};
    for (int i = 0; i < 256; i++) {
        if (i < 20)
            expected.insert(expected.end(), {(BYTE)(i + 1), (BYTE)(i + 2), (BYTE)(i + 3)});
        else
            expected.insert(expected.end(), {0, 0, 0});
    }
    EXPECT_EQ(Slice(w.file, w.file.size() - 769, 769), expected);
}

// The tokens are those of the pixel data alone, without the header and the palette block.
struct PadCase {
    const char *name;
    INT dataType;
    INT width;
    Bytes line;        // the host's pixels
    Bytes lineAfter;   // the host's line afterwards (its first bytesPerLine bytes)
    const char *tokens;
};

TEST(WriteFile, PaddingGoesIntoTheHostsOwnLine)
{
    // BlackWhite pads by bits up to 16 pixels: a clear single pixel turns 00 00 into 7F FF, and
    // nine clear pixels end in 7F. The 256-colour types pad one byte when the width is odd. Widths
    // that fill their line exactly leave it unchanged.
    const PadCase cases[] = {
        {"BlackWhite 20", BlackWhite, 20, {0xAA, 0x55, 0x0F, 0x00}, {0xAA, 0x55, 0x0F, 0xFF},
         "AA 55 0F C1 FF"},
        {"BlackWhite 16", BlackWhite, 16, {0x12, 0x34}, {0x12, 0x34}, "12 34"},
        {"BlackWhite 1 set", BlackWhite, 1, {0x80, 0x00}, {0xFF, 0xFF}, "C2 FF"},
        {"BlackWhite 1 clear", BlackWhite, 1, {0x00, 0x00}, {0x7F, 0xFF}, "7F C1 FF"},
        {"BlackWhite 9", BlackWhite, 9, {0x00, 0x00}, {0x00, 0x7F}, "00 7F"},
        {"Indexed256 5", Indexed256, 5, {0x01, 0x01, 0x01, 0xC5, 0x02},
         {0x01, 0x01, 0x01, 0xC5, 0x02, 0xFF}, "C3 01 C1 C5 02 C1 FF"},
        {"Gray256 1", Gray256, 1, {0x07, 0x00}, {0x07, 0xFF}, "07 C1 FF"},
        {"Indexed256 4", Indexed256, 4, {0x01, 0x02, 0x03, 0x04}, {0x01, 0x02, 0x03, 0x04},
         "01 02 03 04"},
    };
    for (const PadCase &c : cases) {
        LineSource source(WithSlack({c.line}));
        Written w = WriteImage({c.width, 1, c.dataType}, source);
        ASSERT_EQ(w.result, 1) << c.name;
        // Of the types in the table only BlackWhite has no palette block of 769 bytes to cut off.
        size_t tokensEnd = c.dataType == BlackWhite ? w.file.size() : w.file.size() - 769;
        EXPECT_EQ(Hex(Slice(w.file, 128, tokensEnd - 128)), c.tokens) << c.name;
        Bytes expectedLine = c.lineAfter;
        // The bytes behind the padded line must still be zero. For Indexed256 with width 5 the
        // padding byte itself is the first byte of the slack.
        expectedLine.resize(c.line.size() + hostLineSlack, 0);
        EXPECT_EQ(Hex(source.lines()[0]), Hex(expectedLine)) << c.name;
    }
}

TEST(WriteFile, TrueColorPlanesTakeEveryThirdByte)
{
    // The bytes count up from 10, so the first plane is 10 13 16 19, the second starts at 11 and
    // the third at 12. Four pixels are an even width and need no padding.
    Bytes line;
    for (int i = 0; i < 12; i++)
        line.push_back((BYTE)(0x10 + i));
    LineSource source(WithSlack({line}));
    Written w = WriteImage({4, 1, TrueColor24}, source);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(Hex(Slice(w.file, 128, 100)), "10 13 16 19 11 14 17 1A 12 15 18 1B");
    ExpectLayout(w.fileData.layout, {5, 4, 0, 0, 3, TrueColor24, 8}, "TrueColor24");
}

TEST(WriteFile, OddTrueColorLinesArePaddedWithFF)
{
    // Each plane has three bytes and is padded to four, so C1 FF ends each of the three planes and
    // not just the line.
    Bytes line = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    LineSource source(WithSlack({line}));
    Written w = WriteImage({3, 1, TrueColor24}, source);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(Hex(Slice(w.file, 128, 100)), "01 04 07 C1 FF 02 05 08 C1 FF 03 06 09 C1 FF");
    // The host's line is only read.
    EXPECT_EQ(source.lines()[0], WithSlack({line})[0]);
}

TEST(WriteFile, HiColorIsWrittenAsItsConvertedTrueColor)
{
    std::vector<Bytes> hiLines = RandomLines(HiColor16, 4, 3, 9);
    std::vector<Bytes> trueLines;
    for (const Bytes &hi : hiLines) {
        // Four pixels of three bytes each, plus the slack that the host's lines carry.
        Bytes converted(12 + hostLineSlack, 0);
        MiscConvertHiColor(converted.data(), hi.data(), 4);
        trueLines.push_back(converted);
    }
    LineSource hiSource(hiLines), trueSource(trueLines);
    Written hi = WriteImage({4, 3, HiColor16}, hiSource);
    Written tc = WriteImage({4, 3, TrueColor24}, trueSource);
    ASSERT_EQ(hi.result, 1);
    ASSERT_EQ(tc.result, 1);
    EXPECT_EQ(hi.file, tc.file);
    // The layout describes the file, which is true colour, while dataType in FileData keeps the
    // host's own HiColor16.
    ExpectLayout(hi.fileData.layout, {5, 4, 0, 0, 3, TrueColor24, 8}, "HiColor16");
    EXPECT_EQ(hi.fileData.dataType, HiColor16);
}

TEST(WriteFile, BlackWhiteLayout)
{
    // Twenty pixels need three bytes, rounded up to four for whole words. The version is 3 here,
    // where the other layouts have 5.
    LineSource source(RandomLines(BlackWhite, 20, 2, 4));
    Written w = WriteImage({20, 2, BlackWhite}, source);
    ASSERT_EQ(w.result, 1);
    EXPECT_EQ(w.file[1], 3);
    ExpectLayout(w.fileData.layout, {3, 4, 0, 0, 1, BlackWhite, 1}, "BlackWhite");
}

TEST(WriteFile, TheCallbackIsAskedForEachLineInOrder)
{
    // Each request has flag 1; the first line adds 4 and the last adds 2. A single line is both
    // and gets 7, two lines get 5 and 3.
    struct {
        INT height;
        std::vector<DWORD> flags;
    } const cases[] = {{1, {7}}, {2, {5, 3}}, {3, {5, 1, 3}}, {5, {5, 1, 1, 1, 3}}};
    for (const auto &c : cases) {
        for (INT dataType : {Indexed256, BlackWhite, Indexed16, TrueColor24}) {
            LineSource source(RandomLines(dataType, 9, c.height, 5));
            Written w = WriteImage({9, c.height, dataType}, source);
            ASSERT_EQ(w.result, 1);
            // One request for each line, none repeated. As an assertion it also keeps the index
            // into the expected flags below in range.
            ASSERT_EQ(source.requests.size(), (size_t)c.height);
            for (size_t i = 0; i < source.requests.size(); i++) {
                const LineRequest &r = source.requests[i];
                EXPECT_EQ(r.hostArg, source.hostArg());
                EXPECT_EQ(r.zero, 0u);
                EXPECT_EQ(r.index, (INT)i);
                EXPECT_EQ(r.width, 9);
                EXPECT_EQ(r.one, 1);
                EXPECT_EQ(r.flags, c.flags[i]) << "line " << i << " of " << c.height;
                EXPECT_EQ(r.minusOne, -1);
                EXPECT_EQ(r.seven, 7);
            }
        }
    }
}

// Header bytes plus the first lines' tokens: what a write stopped after `lines` leaves.
Bytes FirstLines(INT dataType, const std::vector<Bytes> &lines, INT width, INT count)
{
    // An image of just these lines gives the same tokens, since runs do not cross from one line
    // into the next. The count must be at least 1, because a height of 0 is refused.
    std::vector<Bytes> head(lines.begin(), lines.begin() + count);
    LineSource source(head);
    Written w = WriteImage({width, count, dataType}, source);
    EXPECT_EQ(w.result, 1);
    // Cuts off the palette block, which a stopped write does not reach.
    size_t end = w.file.size() - (dataType == Indexed256 || dataType == Gray256 ? 769 : 0);
    return Slice(w.file, 128, end - 128);
}

TEST(WriteFile, AFailedOrStoppedLineLeavesWhatWasWritten)
{
    // The lines are 17 pixels wide, so the kept data includes padding in each type. The answers 0
    // and -1 both stop the write.
    struct {
        INT dataType;
        INT line;
        INT_PTR answer;
    } const cases[] = {
        {Indexed256, 0, 0},  {Indexed256, 1, 0},  {Indexed256, 2, -1}, {Indexed256, 3, -1},
        {Gray256, 3, 0},     {Indexed16, 1, -1},  {Indexed16, 2, 0},   {TrueColor24, 0, -1},
        {HiColor16, 2, 0},   {BlackWhite, 1, -1}, {BlackWhite, 3, 0},
    };
    for (const auto &c : cases) {
        std::vector<Bytes> lines = RandomLines(c.dataType, 17, 4, 6);
        LineSource source(lines);
        source.answerAt(c.line, c.answer);
        Written w = WriteImage({17, 4, c.dataType}, source);
        // The host's answer is handed back as the result, so 0 and -1 stay distinct. Stopping is
        // the host's decision and brings no report.
        EXPECT_EQ(w.result, (INT)c.answer) << c.dataType << " line " << c.line;
        EXPECT_EQ(w.reports, "");
        EXPECT_EQ(source.requests.size(), (size_t)c.line + 1) << "asked past the stop";
        EXPECT_EQ(w.after, w.before) << "FileData changed";
        // Header, palette in the header for 16 colours, then the lines before the stop;
        // no palette behind them.
        ASSERT_GE(w.file.size(), 128u);
        Bytes data = Slice(w.file, 128, w.file.size() - 128);
        Bytes expected = c.line ? FirstLines(c.dataType, lines, 17, c.line) : Bytes{};
        EXPECT_EQ(Hex(data), Hex(expected)) << c.dataType << " line " << c.line;
    }
}

TEST(WriteFile, ALocationWithoutALineFailsTheWrite)
{
    LineSource source(RandomLines(Indexed256, 6, 3, 7));
    source.answerNullLineAt(1);
    Written w = WriteImage({6, 3, Indexed256}, source);
    EXPECT_EQ(w.result, 0);
    EXPECT_EQ(source.requests.size(), 2u);
    EXPECT_EQ(w.after, w.before);
}

TEST(WriteFile, AnUnknownTypeFailsAfterLineZeroWithoutAPalette)
{
    // An earlier write with a palette changes nothing for the next.
    LineSource earlier(RandomLines(Indexed256, 4, 1, 8));
    ASSERT_EQ(WriteImage({4, 1, Indexed256}, earlier).result, 1);

    // The cast gives all the values in the braces one type, which the loop needs to deduce the
    // list.
    for (INT dataType : {(INT)Rgb8, 0, 1, 3, 128}) {
        LineSource source(RandomLines(Indexed256, 4, 3, 8));
        Written w = WriteImage({4, 3, dataType}, source);
        EXPECT_EQ(w.result, 0) << dataType;
        EXPECT_EQ(w.reports, "823/4/7") << dataType;
        EXPECT_EQ(source.requests.size(), 1u);
        // The header is already written when the type is refused, so exactly its 128 bytes remain.
        ASSERT_EQ(w.file.size(), 128u) << "pixel data or palette written for " << dataType;
        // The palette area stays zero, so the colours of the earlier write have not carried over.
        EXPECT_EQ(Slice(w.file, 16, 48), Bytes(48, 0));
        EXPECT_EQ(w.after, w.before);
    }
}

TEST(WriteFile, AnImpossibleSizeWritesNothing)
{
    // The header keeps the height less one in 16 bits, so 65536 is the largest that fits and 65537
    // is the first too large. The check comes before the header is written and before the first
    // line is requested.
    for (INT height : {0, -1, 65537}) {
        LineSource source(RandomLines(Indexed256, 4, 1, 8));
        Written w = WriteImage({4, height, Indexed256}, source);
        EXPECT_EQ(w.result, 0);
        EXPECT_EQ(w.reports, "823/2/2");
        EXPECT_TRUE(source.requests.empty());
        EXPECT_TRUE(w.file.empty());
        EXPECT_EQ(w.after, w.before);
    }
}

// The bytes a successful write sets in FileData; every other byte is the host's.
void ExpectOnlyLayoutFieldsChanged(const Written &w)
{
    // A failed assertion leaves only this helper; the calling test goes on with its next type.
    ASSERT_EQ(w.after.size(), sizeof(FileData));
    const FileData &f = w.fileData;
    EXPECT_EQ(f.readable, 1);
    EXPECT_EQ(f.field576, 0);
    EXPECT_EQ(f.field580, 2);
    EXPECT_EQ(f.field616, 0);
    EXPECT_EQ(f.field648, 0);
    EXPECT_EQ(f.field652, 0);
    EXPECT_EQ(f.field684, 18);
    EXPECT_EQ(std::string(f.formatTag, 4), "PCXF");
    EXPECT_EQ(f.field734, 400);

    struct Range {
        size_t from, count;
    };
    // Offsets and lengths in bytes. The last range ends at 751, so even the final two bytes of the
    // 754 must still be the host's.
    const Range set[] = {{572, 12}, {616, 4}, {648, 8}, {684, 4}, {730, 22}};
    for (size_t i = 0; i < w.before.size() && i < w.after.size(); i++) {
        bool isSet = false;
        for (const Range &r : set)
            isSet = isSet || (i >= r.from && i < r.from + r.count);
        if (!isSet) {
            EXPECT_EQ(w.after[i], w.before[i]) << "FileData byte " << i << " changed";
        }
    }
}

TEST(WriteFile, SuccessRecordsTheLayoutAndKeepsTheRest)
{
    for (INT dataType : {TrueColor24, HiColor16, Indexed256, Gray256, Indexed16, BlackWhite}) {
        LineSource source(RandomLines(dataType, 7, 2, 10));
        Written w = WriteImage({7, 2, dataType}, source);
        ASSERT_EQ(w.result, 1) << dataType;
        ExpectOnlyLayoutFieldsChanged(w);
    }
}

TEST(WriteFile, TheBlockIsResizedTo754Bytes)
{
    // The sizes lie below, at and above 754, so the block has to grow, stay or shrink. A block of
    // 616 bytes ends before the format tag and the layout, which then exist only after the resize.
    for (size_t size : {616u, 700u, 753u, 754u, 800u}) {
        LineSource source(RandomLines(Indexed256, 5, 2, 11));
        Written w = WriteImage({5, 2, Indexed256}, source, size);
        ASSERT_EQ(w.result, 1) << size;
        EXPECT_EQ(w.after.size(), 754u) << size;
        ExpectLayout(w.fileData.layout, {5, 6, -769, 256, 1, Indexed256, 8}, "resized");
        EXPECT_EQ(std::string(w.fileData.formatTag, 4), "PCXF");
        // The first field that a write sets starts at byte 572, so everything before it must
        // survive the resize unchanged.
        EXPECT_EQ(Slice(w.after, 0, 572), Slice(w.before, 0, 572)) << size;
    }
}

}  // namespace
