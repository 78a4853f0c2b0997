// Identification: the header checks, the classification of every layout, the FileData block.
#include <gtest/gtest.h>

#include "pcx/read/read.h"
#include "read_test_support.h"
#include "support/reports.h"

using namespace readtest;

namespace {

// Where a row's colours come from. It selects both the expected palette text and the file position
// expected after identification.
enum PaletteSource { NoPalette, FromHeader, FromEnd, BuiltIn8, BuiltIn16 };

// Header palette entry i is (10 + i, 100 + i, 200 + i).
void FillHeaderPalette(PcxHeader *header)
{
    // Sixteen entries of three bytes fill 48 bytes; the last one is 25, 115, 215. The three ranges
    // do not overlap, so exchanged colour components show up.
    for (int i = 0; i < 16; ++i) {
        header->headerPalette[3 * i] = (BYTE)(10 + i);
        header->headerPalette[3 * i + 1] = (BYTE)(100 + i);
        header->headerPalette[3 * i + 2] = (BYTE)(200 + i);
    }
}

// Writes the colours as "r,g,b" entries separated by spaces, to be compared with PaletteText.
// count applies to the two sources in the file; the built-in tables come whole, so their rows must
// state 8 or 16.
std::string ExpectedPalette(PaletteSource source, int count)
{
    // The two built-in tables differ in order as well as in length: index 1 is dark blue here but
    // red in the table of 8.
    static const char *builtIn16 =
        "0,0,0 0,0,128 0,128,0 0,128,128 128,0,0 128,0,128 128,128,0 128,128,128 192,192,192 "
        "0,0,255 0,255,0 0,255,255 255,0,0 255,0,255 255,255,0 255,255,255";
    static const char *builtIn8 =
        "0,0,0 255,0,0 0,255,0 255,255,0 0,0,255 255,0,255 0,255,255 255,255,255";
    std::string text;
    switch (source) {
    case NoPalette: return "";
    case BuiltIn8: return builtIn8;
    case BuiltIn16: return builtIn16;
    case FromHeader:
        // A count of 2 gives "10,100,200 11,101,201", the colours that FillHeaderPalette stores.
        for (int i = 0; i < count; ++i)
            text += (i ? " " : "") + std::to_string(10 + i) + "," + std::to_string(100 + i) + "," +
                    std::to_string(200 + i);
        return text;
    case FromEnd:
        // Entry i is i, 255 - i, i / 2 with integer division, so the last of 256 is 255,0,127.
        for (int i = 0; i < count; ++i)
            text += (i ? " " : "") + std::to_string(i) + "," + std::to_string(255 - i) + "," +
                    std::to_string(i / 2);
        return text;
    }
    return text;
}

// One header variant and what identification must make of it. In rows with pcxType 0 or -1 the
// test leaves the columns after it unread, because no block is returned.
struct ClassCase {
    BYTE bits, version, planes;
    WORD paletteInfo;
    // An accepted layout: pcxType > 0. Otherwise 0 (not recognised) or -1 (refused).
    SHORT pcxType;
    // dataType can differ from pcxType: three 1-bit planes are Rgb8 in the file but reach the host
    // as Indexed16 with 8 bits per pixel.
    INT dataType, bitsPerPixel;
    // Counts the colours of the layout, not of a palette handle: black and white has 2 here
    // although no palette is made.
    WORD paletteCount;
    // Positive values count from the start of the file, where 16 is the header palette. Negative
    // ones count from its end: -769 is one marker byte plus 256 x 3 colour bytes. 0 means that no
    // palette is read from the file.
    SHORT palettePos;
    PaletteSource source;
};

// The rows also fix the order of the checks. Depths 7 and 16 are refused with -1 even for the
// unknown versions 1 and 6, so depth comes before version. Depth 8 with version 4 is refused even
// with 9 planes, so version comes before planes. With 8 bits and one plane, paletteInfo 2 means
// grey, while version 3 is grey whatever paletteInfo says.
const ClassCase classCases[] = {
    // 1 bit: the header palette for versions 0, 2, 5, the built-in tables for 3 and 4
    {1, 0, 1, 1, BlackWhite, BlackWhite, 1, 2, 0, NoPalette},
    {1, 2, 1, 0, BlackWhite, BlackWhite, 1, 2, 0, NoPalette},
    {1, 5, 1, 2, BlackWhite, BlackWhite, 1, 2, 0, NoPalette},
    {1, 3, 1, 1, BlackWhite, BlackWhite, 1, 2, 0, NoPalette},
    {1, 4, 1, 1, BlackWhite, BlackWhite, 1, 2, 0, NoPalette},
    {1, 0, 3, 1, Rgb8, Indexed16, 8, 8, 16, FromHeader},
    {1, 2, 3, 1, Rgb8, Indexed16, 8, 8, 16, FromHeader},
    {1, 5, 3, 2, Rgb8, Indexed16, 8, 8, 16, FromHeader},
    {1, 3, 3, 1, Rgb8, Indexed16, 8, 8, 0, BuiltIn8},
    {1, 4, 3, 1, Rgb8, Indexed16, 8, 8, 0, BuiltIn8},
    {1, 0, 4, 1, Indexed16, Indexed16, 8, 16, 16, FromHeader},
    {1, 2, 4, 1, Indexed16, Indexed16, 8, 16, 16, FromHeader},
    {1, 5, 4, 1, Indexed16, Indexed16, 8, 16, 16, FromHeader},
    {1, 3, 4, 1, Indexed16, Indexed16, 8, 16, 0, BuiltIn16},
    {1, 4, 4, 2, Indexed16, Indexed16, 8, 16, 0, BuiltIn16},
    {1, 5, 2, 1, 0, 0, 0, 0, 0, NoPalette},
    {1, 3, 0, 1, 0, 0, 0, 0, 0, NoPalette},
    {1, 0, 8, 1, 0, 0, 0, 0, 0, NoPalette},
    // 2 and 4 bits: version 5 only, one plane only
    {2, 5, 1, 1, Indexed16, Indexed16, 8, 4, 16, FromHeader},
    {4, 5, 1, 2, Indexed16, Indexed16, 8, 16, 16, FromHeader},
    {2, 5, 2, 1, 0, 0, 0, 0, 0, NoPalette},
    {4, 5, 4, 1, 0, 0, 0, 0, 0, NoPalette},
    {2, 0, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {2, 2, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {2, 3, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {4, 4, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {4, 2, 3, 1, -1, 0, 0, 0, 0, NoPalette},
    // 8 bits
    {8, 5, 1, 2, Gray256, Gray256, 8, 0, 0, NoPalette},
    {8, 0, 1, 2, Gray256, Gray256, 8, 0, 0, NoPalette},
    {8, 2, 1, 2, Gray256, Gray256, 8, 0, 0, NoPalette},
    {8, 5, 1, 1, Indexed256, Indexed256, 8, 256, -769, FromEnd},
    {8, 5, 1, 0, Indexed256, Indexed256, 8, 256, -769, FromEnd},
    {8, 0, 1, 3, Indexed256, Indexed256, 8, 256, -769, FromEnd},
    {8, 3, 1, 1, Gray256, Gray256, 8, 0, 0, NoPalette},
    {8, 3, 1, 2, Gray256, Gray256, 8, 0, 0, NoPalette},
    {8, 0, 3, 1, TrueColor24, TrueColor24, 24, 0, 0, NoPalette},
    {8, 2, 3, 1, TrueColor24, TrueColor24, 24, 0, 0, NoPalette},
    {8, 3, 3, 1, TrueColor24, TrueColor24, 24, 0, 0, NoPalette},
    {8, 5, 3, 1, TrueColor24, TrueColor24, 24, 0, 0, NoPalette},
    {8, 5, 2, 1, 0, 0, 0, 0, 0, NoPalette},
    {8, 3, 4, 1, 0, 0, 0, 0, 0, NoPalette},
    {8, 5, 0, 1, 0, 0, 0, 0, 0, NoPalette},
    {8, 4, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {8, 4, 3, 1, -1, 0, 0, 0, 0, NoPalette},
    {8, 4, 9, 1, -1, 0, 0, 0, 0, NoPalette},
    // versions this module does not know
    {1, 1, 1, 1, 0, 0, 0, 0, 0, NoPalette},
    {1, 6, 4, 1, 0, 0, 0, 0, 0, NoPalette},
    {2, 1, 1, 1, 0, 0, 0, 0, 0, NoPalette},
    {4, 6, 1, 1, 0, 0, 0, 0, 0, NoPalette},
    {8, 1, 3, 1, 0, 0, 0, 0, 0, NoPalette},
    {8, 6, 3, 1, 0, 0, 0, 0, 0, NoPalette},
    {8, 255, 1, 1, 0, 0, 0, 0, 0, NoPalette},
    // bit depths the module refuses, whatever the version
    {0, 5, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {3, 5, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {5, 5, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {6, 5, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {7, 1, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {9, 5, 1, 1, -1, 0, 0, 0, 0, NoPalette},
    {16, 6, 3, 1, -1, 0, 0, 0, 0, NoPalette},
    {255, 5, 1, 1, -1, 0, 0, 0, 0, NoPalette},
};

// to_string prints the BYTE fields as numbers; added to a string directly, they would appear as
// characters.
std::string CaseName(const ClassCase &c)
{
    return "bits " + std::to_string(c.bits) + " version " + std::to_string(c.version) +
           " planes " + std::to_string(c.planes) + " paletteInfo " + std::to_string(c.paletteInfo);
}

TEST(ReadIdentify, ClassifiesEveryLayout)
{
    for (const ClassCase &c : classCases) {
        SCOPED_TRACE(CaseName(c));
        // 16 bytes per line hold 16 pixels even at 8 bits, so the check of the line length does
        // not turn down a layout that this test expects to be accepted.
        PcxHeader header = MakeHeader(c.bits, c.version, c.planes, 16, 2, 16);
        header.paletteInfo = c.paletteInfo;
        FillHeaderPalette(&header);
        // Every variant gets the end palette, needed or not: 128 + 32 + 769 = 929 bytes. The
        // marker then lies at 929 - 769 = 160, right behind the data.
        Bytes content = PcxFile(header, Bytes(32, 0x00), EndPalette());
        TestFile file(content);
        ReportRecorder recorder;

        INT_PTR result = qfPcxGetFileData(file.handle(), 0, 0, 0);
        // Both rejections return 0, and the report tells them apart: 821/1/4 with 7123 for a
        // refused header, 821/1/5 with 7120 for an unrecognised one.
        if (c.pcxType <= 0) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(recorder.contexts(), c.pcxType < 0 ? "821/1/4" : "821/1/5");
            ASSERT_EQ(recorder.reports.size(), 1u);
            EXPECT_EQ(recorder.reports[0].messageId, c.pcxType < 0 ? 7123 : 7120);
            continue;
        }
        ASSERT_NE(result, 0);
        ASSERT_NE(result, -1);
        EXPECT_EQ(recorder.contexts(), "");
        HGLOBAL block = (HGLOBAL)result;
        FileData fileData = CopyFileData(block);
        EXPECT_EQ(fileData.layout.pcxType, c.pcxType);
        EXPECT_EQ(fileData.dataType, c.dataType);
        EXPECT_EQ(fileData.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(fileData.layout.paletteCount, c.paletteCount);
        EXPECT_EQ(fileData.layout.palettePos, c.palettePos);
        EXPECT_EQ(fileData.layout.bitsPerPlane, c.bits);
        EXPECT_EQ(fileData.layout.planes, c.planes);
        EXPECT_EQ(fileData.layout.version, c.version);
        if (c.source == NoPalette) {
            EXPECT_EQ(fileData.palette, 0u);
        } else {
            ASSERT_NE(fileData.palette, 0u);
            // One entry more than expected is requested, so a palette created with too many
            // colours gives a longer text and fails.
            EXPECT_EQ(PaletteText(PaletteOf(fileData), c.paletteCount + 1),
                      ExpectedPalette(c.source, c.paletteCount));
        }
        // The position is left behind the last bytes read: the header, or the palette entries.
        LONG expectedPosition = c.source == FromHeader ? 16 + 3 * c.paletteCount
                                : c.source == FromEnd  ? (LONG)content.size()
                                                       : 128;
        // For a header palette this is 16 + 3 x count: 28 for 4 colours, 40 for 8 and 64 for 16.
        // Built-in palettes need no further read, so the position stays at 128.
        EXPECT_EQ(file.position(), expectedPosition);
        ReleaseFileData(block);
    }
}

TEST(ReadIdentify, FillsTheWholeBlock)
{
    PcxHeader header = MakeHeader(8, 5, 1, 320, 200, 320);
    header.vDpi = 300;
    // 64 data bytes are far fewer than 320 x 200 pixels need. Identification still succeeds, since
    // it looks at the header and the end palette and does not unpack the image.
    Bytes content = PcxFile(header, Bytes(64, 0x00), EndPalette());
    TestFile file(content);
    HGLOBAL block = (HGLOBAL)qfPcxGetFileData(file.handle(), 0, 0, 0);
    ASSERT_NE(block, (HGLOBAL)0);
    FileData fileData = CopyFileData(block);
    // An exact size here, unlike the FormatInfo test, which accepts a larger block.
    EXPECT_EQ(GlobalSize(block), sizeof(FileData));

    // Every byte that identification does not set stays 0.
    FileData expected;
    // The structures are compared byte by byte below, so padding has to be zero too; memset clears
    // it together with the fields.
    std::memset(&expected, 0, sizeof expected);
    expected.field560 = 1;
    expected.field562 = 1;
    expected.readable = 1;
    expected.field580 = 2;
    expected.bitsPerPixel = 8;
    expected.width = 320;
    expected.height = 200;
    // Resolutions are dots per inch times 10000: 300 gives 3000000, and the 72 of the default
    // header gives 720000.
    expected.xResolution = 720000;
    expected.yResolution = 3000000;
    expected.dataType = Indexed256;
    // The handle value differs from run to run, so it is taken over from the result; that it is
    // not 0 is checked separately below.
    expected.palette = fileData.palette;
    expected.field684 = 18;
    expected.field692 = -1;
    // Four characters without a terminator.
    std::memcpy(expected.formatTag, "PCXF", 4);
    expected.field734 = 400;
    // Filled by position, so it depends on the member order of PcxLayout. Among the values are
    // version 5, palette position -769, 256 colours, 1 plane and 8 bits per plane.
    expected.layout = {5, 320, -769, 128, 256, 1, Indexed256, 8};
    EXPECT_NE(fileData.palette, 0u);
    // Compared as hex text, so that a failure prints the bytes of both blocks.
    EXPECT_EQ(Hex(Bytes((BYTE *)&fileData, (BYTE *)&fileData + sizeof fileData)),
              Hex(Bytes((BYTE *)&expected, (BYTE *)&expected + sizeof expected)));
    ReleaseFileData(block);
}

// Six header words and the four block fields computed from them; the other header fields stay the
// same in every case.
struct GeometryCase {
    WORD xMin, xMax, yMin, yMax, hDpi, vDpi;
    INT width, height, xResolution, yResolution;
};

TEST(ReadIdentify, TakesTheGeometryAsItIs)
{
    // The width is xMax - xMin + 1 in signed 32 bits, so 10 to 5 gives -4 and 0 to 65535 gives
    // 65536. The height keeps just the low 16 bits of the same sum: -4 becomes 65532 and 65536
    // becomes 0.
    const GeometryCase cases[] = {
        {0, 639, 0, 479, 72, 96, 640, 480, 720000, 960000},
        {10, 5, 0, 0, 0, 1, -4, 1, 0, 10000},           // a negative width is accepted
        {0, 0, 10, 5, 72, 72, 1, 65532, 720000, 720000},  // the height wraps to 16 bits
        {0, 0, 0, 65535, 72, 72, 1, 0, 720000, 720000},
        {0, 65535, 0, 0, 65535, 65535, 65536, 1, 655350000, 655350000},
        {5, 4, 3, 3, 72, 72, 0, 1, 720000, 720000},
        {65535, 0, 0, 0, 72, 72, -65534, 1, 720000, 720000},
    };
    for (const GeometryCase &c : cases) {
        SCOPED_TRACE("x " + std::to_string(c.xMin) + ".." + std::to_string(c.xMax) + " y " +
                     std::to_string(c.yMin) + ".." + std::to_string(c.yMax));
        PcxHeader header = MakeHeader(1, 5, 1, 8, 1, 8192);  // room for 65536 pixels
        header.xMin = c.xMin;
        header.xMax = c.xMax;
        header.yMin = c.yMin;
        header.yMax = c.yMax;
        header.hDpi = c.hDpi;
        header.vDpi = c.vDpi;
        // A header without any image data is enough, because a 1-bit, one-plane layout needs no
        // palette either.
        TestFile file(PcxFile(header, {}));
        ReportRecorder recorder;
        HGLOBAL block = (HGLOBAL)qfPcxGetFileData(file.handle(), 0, 0, 0);
        ASSERT_NE(block, (HGLOBAL)0);
        FileData fileData = CopyFileData(block);
        EXPECT_EQ(fileData.width, c.width);
        EXPECT_EQ(fileData.height, c.height);
        EXPECT_EQ(fileData.xResolution, c.xResolution);
        EXPECT_EQ(fileData.yResolution, c.yResolution);
        EXPECT_EQ(recorder.contexts(), "");
        ReleaseFileData(block);
    }
}

TEST(ReadIdentify, RefusesPlaneLinesTooShortForTheWidth)
{
    // bytesPerLine below (width x bitsPerPlane + 7) / 8 holds no image: refused before any
    // palette is read. Exactly enough, or more (padding), is accepted; so is a width below 1,
    // which the read turns down.
    struct Case {
        const char *name;
        // bytesPerLine is the length of one plane's line, so the plane count does not enter the
        // calculation; 24-bit rows are measured at 8 bits per pixel.
        BYTE bits, planes;
        WORD xMin, xMax, yMax, bytesPerLine;
        bool accepted;
    };
    // Worked limits: 40 pixels at 1 bit need (40 + 7) / 8 = 5 bytes and 41 need 6; 9 pixels at 2
    // bits need 25 / 8 = 3; 5 at 4 bits need 27 / 8 = 3; 13 at 8 bits need 13. A width of 65536 at
    // 8 bits needs 65536 bytes, one more than the header word can express.
    const Case cases[] = {
        {"bytesPerLine 0, 65534 x 65535", 8, 1, 0, 65533, 65534, 0, false},
        {"bytesPerLine 1, 65534 x 65535", 8, 1, 0, 65533, 65534, 1, false},
        {"1 bit, 40 pixels in 4 bytes", 1, 1, 0, 39, 0, 4, false},
        {"1 bit, 40 pixels in 5 bytes", 1, 1, 0, 39, 0, 5, true},
        {"1 bit, 41 pixels in 5 bytes", 1, 1, 0, 40, 0, 5, false},
        {"4 planes, 9 pixels in 1 byte each", 1, 4, 0, 8, 0, 1, false},
        {"3 planes, 16 pixels in 2 bytes each", 1, 3, 0, 15, 0, 2, true},
        {"2 bits, 9 pixels in 2 bytes", 2, 1, 0, 8, 0, 2, false},
        {"2 bits, 9 pixels in 3 bytes", 2, 1, 0, 8, 0, 3, true},
        {"4 bits, 5 pixels in 2 bytes", 4, 1, 0, 4, 0, 2, false},
        {"4 bits, 5 pixels in 3 bytes", 4, 1, 0, 4, 0, 3, true},
        {"8 bits, 13 pixels in 12 bytes", 8, 1, 0, 12, 0, 12, false},
        {"24 bits, 13 pixels in 12 bytes", 8, 3, 0, 12, 0, 12, false},
        {"24 bits, 13 pixels in 14 bytes", 8, 3, 0, 12, 0, 14, true},
        {"8 bits, 13 pixels in 1000 bytes", 8, 1, 0, 12, 0, 1000, true},
        {"width 65536 in 65535 bytes", 8, 1, 0, 65535, 0, 65535, false},
        {"width 0, bytesPerLine 0", 8, 1, 5, 4, 0, 0, true},
        {"width -4, bytesPerLine 0", 1, 4, 10, 5, 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The size and line length given here are placeholders, replaced below by the values of
        // the case.
        PcxHeader header = MakeHeader(c.bits, 5, c.planes, 8, 1, 2);
        header.xMin = c.xMin;
        header.xMax = c.xMax;
        header.yMax = c.yMax;
        header.bytesPerLine = c.bytesPerLine;
        FillHeaderPalette(&header);
        // No end palette: an 8-bit file that got as far as its palette would fail there.
        TestFile file(PcxFile(header, Bytes(16, 0x00)));
        ReportRecorder recorder;
        INT_PTR result = qfPcxGetFileData(file.handle(), 0, 0, 0);
        if (!c.accepted) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(recorder.contexts(), "821/1/4");
            ASSERT_EQ(recorder.reports.size(), 1u);
            EXPECT_EQ(recorder.reports[0].messageId, 7123);
            EXPECT_EQ(file.position(), 128);  // nothing read past the header
            continue;
        }
        EXPECT_NE(result, 0);
        // For this layout an accepted line length shows in the kind of failure: -1 with the
        // palette pair instead of 0 with 821/1/4. The file has 128 + 16 = 144 bytes, too few for
        // an end palette.
        if (c.bits == 8 && c.planes == 1) {
            // accepted by this check, then failed on the missing end palette
            EXPECT_EQ(result, -1);
            EXPECT_EQ(recorder.contexts(), "821/5/4 821/1/6");
            continue;
        }
        EXPECT_EQ(recorder.contexts(), "");
        ReleaseFileData((HGLOBAL)result);
    }
}

TEST(ReadIdentify, TurnsDownWhatIsNoPcxFile)
{
    PcxHeader header = MakeHeader(8, 5, 1, 4, 1, 4);
    Bytes full = PcxFile(header, {});
    Bytes wrongMaker = full;
    // Byte 0 is the manufacturer byte, the one value changed, so the report must come from that
    // check.
    wrongMaker[0] = 5;
    struct Case {
        const char *name;
        Bytes content;
        const char *contexts;
    };
    // 127 bytes are one short of the header, which counts as unreadable, just like an empty file.
    // The wrong first byte has its own place, 821/1/2, but all three share message 7120.
    const Case cases[] = {
        {"empty", {}, "821/1/1"},
        {"127 bytes", Bytes(full.begin(), full.begin() + 127), "821/1/1"},
        {"manufacturer 5", wrongMaker, "821/1/2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestFile file(c.content);
        ReportRecorder recorder;
        EXPECT_EQ(qfPcxGetFileData(file.handle(), 0, 0, 0), 0);
        EXPECT_EQ(recorder.contexts(), c.contexts);
        ASSERT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(recorder.reports[0].messageId, 7120);
        EXPECT_EQ(recorder.reports[0].text, "Format de fichier inconnu.");
    }
}

TEST(ReadIdentify, IgnoresTheEncodingByte)
{
    // The same pixels whatever the encoding byte says.
    PcxHeader header = MakeHeader(8, 5, 1, 4, 1, 4);
    // Makes the file grey, so it can be read without an end palette.
    header.paletteInfo = 2;
    // 0xC4 is a run of 4 and 0x21 its value, which fills the line of 4 pixels. An encoding byte of
    // 0 must not make the reader take the two bytes as plain pixels.
    Bytes data = {0xC4, 0x21};
    for (BYTE encoding : {0, 1, 7}) {
        header.encoding = encoding;
        ReadOutcome outcome = ReadThroughExports(PcxFile(header, data));
        ASSERT_EQ(outcome.lines.size(), 1u) << (int)encoding;
        EXPECT_EQ(Hex(outcome.lines[0]), "21 21 21 21") << (int)encoding;
    }
}

// These files are recognised but cannot be used, hence -1 instead of 0. The palette reader reports
// first, 821/5/4 with 7121, then its caller adds 821/1/6 with 7125.
TEST(ReadIdentify, ReportsABadEndPaletteTwice)
{
    PcxHeader header = MakeHeader(8, 5, 1, 4, 1, 4);
    struct Case {
        const char *name;
        Bytes content;
    };
    // The short file has 132 bytes, so a place 769 bytes before its end does not exist. With 128 +
    // 641 = 769 bytes that place is offset 0, the manufacturer byte of the header, which is not
    // the marker 0x0C.
    const Case cases[] = {
        {"marker 0x0B", PcxFile(header, {1, 2, 3, 4}, EndPalette(0x0B))},
        // Shorter than the block: no marker can be read at its place, even with 0x0C in it.
        {"short file", PcxFile(header, {0x0C, 0x0C, 0x0C, 0x0C})},
        {"769 bytes in all", Bytes(PcxFile(header, Bytes(641, 0x0C)))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestFile file(c.content);
        ReportRecorder recorder;
        EXPECT_EQ(qfPcxGetFileData(file.handle(), 0, 0, 0), -1);
        EXPECT_EQ(recorder.contexts(), "821/5/4 821/1/6");
        ASSERT_EQ(recorder.reports.size(), 2u);
        EXPECT_EQ(recorder.reports[0].messageId, 7121);
        EXPECT_EQ(recorder.reports[1].messageId, 7125);
    }
}

// Calls the classification directly, since the exports return no block for a rejected header and
// so hide what happened to the outputs.
TEST(ReadIdentify, ClassifyLeavesAnUnknownLayoutAlone)
{
    PcxHeader header = MakeHeader(1, 6, 1, 8, 1);
    // The 9s and the 77 are values that no accepted layout produces for these fields, so any write
    // to them would be seen.
    PcxLayout layout = {9, 9, 9, 9, 9, 9, 9, 9};
    INT bitsPerPixel = 77;
    EXPECT_EQ(ClassifyPcxHeader(&header, &layout, &bitsPerPixel), 0);
    EXPECT_EQ(layout.pcxType, 9);
    EXPECT_EQ(layout.paletteCount, 9);
    EXPECT_EQ(bitsPerPixel, 77);
    // The version is still the unknown 6, yet the answer changes from 0 to -1 because the depth is
    // judged first. A refusal does write pcxType, replacing the 9 left by the first call.
    header.bitsPerPlane = 3;
    EXPECT_EQ(ClassifyPcxHeader(&header, &layout, &bitsPerPixel), -1);
    EXPECT_EQ(layout.pcxType, -1);
}

}  // namespace
