// The header builder: every byte of the 128, the layout of each data type, and the
// sizes a header cannot describe.
#include <climits>

#include <gtest/gtest.h>

#include "pcx/write/write.h"
#include "support/reports.h"
#include "write_test_support.h"

namespace {

// Runs WritePcxHeader on a made-up FileData and checks both what reaches the file and what stays
// in the plan. ImageData supplies the input and HeaderBytes makes the call, returning the file's
// bytes and handing back the plan's header, result and palette count. The table-driven tests then
// vary one aspect at a time: data type, width, resolution, and sizes just inside and just outside
// the limits. Resolutions go in as ten-thousandths of a dot per inch, so the default 720000 means
// 72.
FileData ImageData(INT dataType, INT width, INT height, INT xResolution = 720000,
                   INT yResolution = 720000)
{
    FileData fileData;
    // Fields not set below keep 0x5A bytes, so a header that copied one of them by mistake would
    // not match the expected zeros.
    std::memset(&fileData, 0x5A, sizeof fileData);
    fileData.width = width;
    fileData.height = height;
    fileData.xResolution = xResolution;
    fileData.yResolution = yResolution;
    fileData.dataType = dataType;
    fileData.palette = 0;
    return fileData;
}

// Builds and writes the header; the file's bytes (the plan starts dirty). The plan's
// palette count, when asked for.
Bytes HeaderBytes(const FileData &fileData, PcxHeader *header, INT *result = nullptr,
                  DWORD *paletteCount = nullptr)
{
    TestFile file;
    WritePlan plan;
    // With a zeroed plan, a field the builder forgot would still pass the checks for 0; here it
    // shows up as 0xEE.
    std::memset(&plan, 0xEE, sizeof plan);
    bool written = WritePcxHeader(file.handle(), &fileData, &plan);
    *header = plan.header;
    // Copied from the plan even when the call failed, so a caller that expects a refusal must not
    // rely on the header.
    if (result)
        *result = written ? 1 : 0;
    if (paletteCount)
        *paletteCount = plan.paletteCount;
    return file.bytes();
}

TEST(WriteHeader, Indexed256FiveByTwoOnA1024By768Screen)
{
    PcxHeader header;
    INT result = 0;
    DWORD paletteCount = 0;
    Bytes bytes = HeaderBytes(ImageData(Indexed256, 5, 2), &header, &result, &paletteCount);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(bytes.size(), 128u);
    // Words are little-endian: after xMin and yMin of 0 come xMax 4 (5 wide, less one) and yMax 1,
    // then 0x48 = 72 dpi twice.
    EXPECT_EQ(Hex(Slice(bytes, 0, 16)), "0A 05 01 08 00 00 00 00 04 00 01 00 48 00 48 00");
    EXPECT_EQ(Slice(bytes, 16, 48), Bytes(48, 0));
    // From byte 64: a zero, 1 plane, 6 bytes per line (5 made even), palette info 1, then 0x0400 =
    // 1024 and 0x0300 = 768 for the screen.
    EXPECT_EQ(Hex(Slice(bytes, 64, 10)), "00 01 06 00 01 00 00 04 00 03");
    EXPECT_EQ(Slice(bytes, 74, 54), Bytes(54, 0));
    // The buffer the driver keeps is what went to the file.
    EXPECT_EQ(Bytes((BYTE *)&header, (BYTE *)&header + 128), bytes);
    EXPECT_EQ(paletteCount, 256u);
}

// The paletteCount is compared with the plan's count, not with a header field; the others are
// header fields.
struct TypeLayout {
    INT dataType;
    BYTE version, bitsPerPlane, planes;
    WORD paletteInfo;
    DWORD paletteCount;
};

TEST(WriteHeader, EachDataTypeGetsItsLayout)
{
    const TypeLayout layouts[] = {
        {TrueColor24, 5, 8, 3, 1, 0}, {HiColor16, 5, 8, 3, 1, 0},  {Indexed256, 5, 8, 1, 1, 256},
        {Gray256, 5, 8, 1, 2, 256},   {Indexed16, 5, 1, 4, 1, 16}, {BlackWhite, 3, 1, 1, 1, 0},
    };
    for (const TypeLayout &expected : layouts) {
        PcxHeader header;
        DWORD paletteCount = 0;
        Bytes bytes = HeaderBytes(ImageData(expected.dataType, 20, 3), &header, nullptr, &paletteCount);
        ASSERT_EQ(bytes.size(), 128u);
        EXPECT_EQ(bytes[0], 10);
        EXPECT_EQ(header.version, expected.version) << expected.dataType;
        EXPECT_EQ(header.encoding, 1);
        EXPECT_EQ(header.bitsPerPlane, expected.bitsPerPlane) << expected.dataType;
        EXPECT_EQ(header.planes, expected.planes) << expected.dataType;
        EXPECT_EQ(header.paletteInfo, expected.paletteInfo) << expected.dataType;
        // At 20 pixels an 8-bit plane needs 20 bytes; a 1-bit plane needs 3, which is made even as
        // 4.
        EXPECT_EQ(header.bytesPerLine, expected.bitsPerPlane == 8 ? 20 : 4) << expected.dataType;
        EXPECT_EQ(header.xMax, 19);
        EXPECT_EQ(header.yMax, 2);
        EXPECT_EQ(paletteCount, expected.paletteCount) << expected.dataType;
        // The 16 colours come later: still zero when the header is written.
        EXPECT_EQ(Slice(bytes, 16, 48), Bytes(48, 0));
    }
}

TEST(WriteHeader, HiColorAndTrueColorHeadersAreIdentical)
{
    PcxHeader header;
    // Both calls fill the same header, in no fixed order, so only the returned file bytes are
    // compared.
    EXPECT_EQ(HeaderBytes(ImageData(HiColor16, 33, 7), &header),
              HeaderBytes(ImageData(TrueColor24, 33, 7), &header));
}

TEST(WriteHeader, BytesPerLineIsEvenAndCoversTheWidth)
{
    struct {
        INT width;
        // An eightBit of 0 marks a width that 8-bit types cannot have. For oneBit, 17 pixels need
        // 3 bytes, made even as 4, while 333 need 42, already even.
        WORD eightBit, oneBit;
    } const cases[] = {{1, 2, 2},   {3, 4, 2},   {5, 6, 2},   {8, 8, 2},     {9, 10, 2},
                       {10, 10, 2}, {16, 16, 2}, {17, 18, 4}, {20, 20, 4},   {640, 640, 80},
                       {333, 334, 42}, {65534, 65534, 8192}, {65536, 0, 8192}};
    for (const auto &c : cases) {
        PcxHeader header;
        if (c.eightBit) {
            HeaderBytes(ImageData(Gray256, c.width, 1), &header);
            EXPECT_EQ(header.bytesPerLine, c.eightBit) << "width " << c.width;
        }
        HeaderBytes(ImageData(BlackWhite, c.width, 1), &header);
        EXPECT_EQ(header.bytesPerLine, c.oneBit) << "width " << c.width;
    }
}

TEST(WriteHeader, ResolutionIsRoundedToWholeDotsPerInch)
{
    struct {
        INT resolution;
        // Halves go up: 724999 gives 72 and 725000 gives 73. The negative case, -1.5 dpi, comes
        // out as -1, which a WORD holds as 0xFFFF.
        WORD dpi;
    } const cases[] = {{720000, 72}, {724999, 72}, {725000, 73}, {0, 0},
                       {4999, 0},    {5000, 1},    {3000000, 300}, {-15000, 0xFFFF}};
    for (const auto &c : cases) {
        PcxHeader header;
        // Only one axis varies while the other stays at 72, so a mix-up of the two would show.
        HeaderBytes(ImageData(Indexed256, 4, 4, c.resolution, 720000), &header);
        EXPECT_EQ(header.hDpi, c.dpi) << c.resolution;
        EXPECT_EQ(header.vDpi, 72);
        HeaderBytes(ImageData(Indexed256, 4, 4, 720000, c.resolution), &header);
        EXPECT_EQ(header.vDpi, c.dpi) << c.resolution;
    }
}

TEST(WriteHeader, UnknownTypeGetsNoLayoutAndNoPalette)
{
    PcxHeader header;
    for (INT dataType : {(INT)Rgb8, 0, 1, 128, -1}) {
        INT result = 0;
        // HeaderBytes overwrites this 7 with the plan's count, which started as 0xEE bytes, so a 0
        // below proves the builder stored it.
        DWORD paletteCount = 7;
        Bytes bytes = HeaderBytes(ImageData(dataType, 8, 2), &header, &result, &paletteCount);
        EXPECT_EQ(result, 1) << dataType;
        EXPECT_EQ(bytes.size(), 128u);
        EXPECT_EQ(header.version, 0) << dataType;
        EXPECT_EQ(header.bitsPerPlane, 0) << dataType;
        EXPECT_EQ(header.planes, 0) << dataType;
        EXPECT_EQ(header.paletteInfo, 0) << dataType;
        EXPECT_EQ(header.bytesPerLine, 0) << dataType;
        EXPECT_EQ(header.manufacturer, 10);
        EXPECT_EQ(paletteCount, 0u) << dataType;
    }
}

TEST(WriteHeader, RefusesSizesTheHeaderCannotDescribe)
{
    // For 8-bit planes the limit comes from bytesPerLine: 65535 made even is 65536, too big for a
    // WORD. For 1-bit planes it comes from xMax: 65537 wide would need 65536. An unknown type has
    // its size checked as well.
    struct {
        INT dataType, width, height;
    } const cases[] = {
        {Indexed256, 0, 2},        {Indexed256, 5, 0},       {BlackWhite, -1, 2},
        {TrueColor24, 5, -3},      {Indexed16, 65537, 1},    {Gray256, 1, 65537},
        {Indexed256, 65535, 1},    {TrueColor24, 65535, 1},  {HiColor16, 65536, 1},
        {BlackWhite, INT_MAX, 1},  {Indexed16, 1, INT_MIN},  {Rgb8, 0, 1},
        // 65536 lines fit yMax, but the height is read back in 16 bits, as 0 lines
        {BlackWhite, 1, 65536},    {TrueColor24, 3, 65536},
    };
    for (const auto &c : cases) {
        // Must exist before the call, so that the report of the refusal is caught; a new one per
        // case keeps the contexts apart.
        ReportRecorder recorder;
        PcxHeader header;
        INT result = -5;
        Bytes bytes = HeaderBytes(ImageData(c.dataType, c.width, c.height), &header, &result);
        EXPECT_EQ(result, 0) << c.dataType << " " << c.width << " x " << c.height;
        EXPECT_TRUE(bytes.empty()) << "written: " << c.width << " x " << c.height;
        EXPECT_EQ(recorder.contexts(), "823/2/2") << c.width << " x " << c.height;
        // A failed EXPECT does not stop the test, so the index needs its own guard.
        if (!recorder.reports.empty()) {
            EXPECT_EQ(recorder.reports[0].messageId, 7126);
        }
    }
}

TEST(WriteHeader, AcceptsTheLargestSizesTheHeaderHolds)
{
    struct {
        INT dataType, width, height;
        // 65533 made even is 65534, the largest even WORD, and 65536 pixels at 1 bit take 8192
        // bytes with xMax at 0xFFFF.
        WORD xMax, yMax, bytesPerLine;
    } const cases[] = {
        {BlackWhite, 65536, 65535, 0xFFFF, 0xFFFE, 8192},
        {Indexed16, 65536, 1, 0xFFFF, 0, 8192},
        {Indexed256, 65534, 1, 65533, 0, 65534},
        {TrueColor24, 65533, 1, 65532, 0, 65534},
        {Gray256, 1, 1, 0, 0, 2},
    };
    for (const auto &c : cases) {
        ReportRecorder recorder;
        PcxHeader header;
        INT result = 0;
        Bytes bytes = HeaderBytes(ImageData(c.dataType, c.width, c.height), &header, &result);
        EXPECT_EQ(result, 1) << c.width << " x " << c.height;
        EXPECT_EQ(bytes.size(), 128u);
        EXPECT_EQ(header.xMax, c.xMax);
        EXPECT_EQ(header.yMax, c.yMax);
        EXPECT_EQ(header.bytesPerLine, c.bytesPerLine) << c.width;
        // An accepted size must not raise a report either.
        EXPECT_EQ(recorder.contexts(), "");
    }
}

}  // namespace
