// Writing through the loaded module and reading the file back through it: every
// data type the host can write, over odd and even widths, with seeded pixels.
#include <cstring>

#include "loaded_module.h"

#ifndef _WIN32
#include "support/platform_state.h"
#endif

namespace {

// One round trip: what the host supplies, then what the block must hold after the write and what a
// fresh identification must find. The two differ where the file cannot keep the host's form.
struct WrittenType {
    const char *name;
    INT dataType;
    int paletteEntries;  // the host's palette for the write, 0 for none
    // What the file records and reads back as.
    WORD version, planes, bitsPerPlane;
    SHORT palettePos;
    WORD paletteCount;
    SHORT pcxType;
    INT readType, readBitsPerPixel;
};

// A palettePos of 16 is the palette inside the header; -769 counts back from the end of the file,
// one mark byte and 256 x 3 colour bytes. Indexed16 is stored as four 1-bit planes yet reads back
// at a byte per pixel, and HiColor16 is stored as three 8-bit planes and reads back as
// TrueColor24.
const WrittenType writtenTypes[] = {
    {"BlackWhite", BlackWhite, 0, 3, 1, 1, 0, 0, 64, BlackWhite, 1},
    {"Indexed16", Indexed16, 16, 5, 4, 1, 16, 16, 8, Indexed16, 8},
    {"Indexed256", Indexed256, 256, 5, 1, 8, -769, 256, 4, Indexed256, 8},
    {"Gray256", Gray256, 0, 5, 1, 8, -769, 256, 32, Gray256, 8},
    {"TrueColor24", TrueColor24, 0, 5, 3, 8, 0, 0, 2, TrueColor24, 24},
    {"HiColor16", HiColor16, 0, 5, 3, 8, 0, 0, 2, TrueColor24, 24},
};

// The small widths lie on both sides of a byte boundary for 1-bit lines: 8 pixels take 1 byte, 9
// take 2 and 17 take 3. 333 is longer than the 63 bytes a single PCX run can cover.
const int widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 333};

// Bytes of one host line of the type, as supplied for writing.
size_t HostLineBytes(INT dataType, int width)
{
    // Indexed16 falls to the default, one byte per pixel and not packed. A width of 9 gives 2, 27,
    // 18 and 9 bytes in the order of the cases.
    switch (dataType) {
    case BlackWhite: return (size_t)(width + 7) / 8;
    case TrueColor24: return (size_t)width * 3;
    case HiColor16: return (size_t)width * 2;
    default: return (size_t)width;
    }
}

// Four planes hold values 0 to 15, so a larger Indexed16 pixel could not come back unchanged.
unsigned PixelModulo(INT dataType)
{
    return dataType == Indexed16 ? 16 : 256;
}

// What a HiColor16 line reads back as: 5-6-5 widened by bit replication.
std::vector<uint8_t> ExpandHiColor(const std::vector<uint8_t> &line, int width)
{
    std::vector<uint8_t> out;
    for (int i = 0; i < width; ++i) {
        // The low byte comes first in the host's line.
        unsigned pixel = line[2 * i] | (line[2 * i + 1] << 8);
        unsigned red = (pixel >> 11) & 0x1F, green = (pixel >> 5) & 0x3F, blue = pixel & 0x1F;
        // The top bits are repeated at the bottom so that full scale stays full: red 31 gives 248
        // | 7 = 255, and 16 gives 128 | 4 = 132. The output order is red, green, blue.
        out.push_back((uint8_t)((red << 3) | (red >> 2)));
        out.push_back((uint8_t)((green << 2) | (green >> 4)));
        out.push_back((uint8_t)((blue << 3) | (blue >> 2)));
    }
    return out;
}

// The entries depend on count and seed alone. A count of 0 gives an empty palette, which RoundTrip
// turns into handle 0.
std::vector<PALETTEENTRY> PatternPalette(int entries, uint32_t seed)
{
    std::vector<uint8_t> bytes = PatternBytes((size_t)entries * 3, seed);
    std::vector<PALETTEENTRY> palette(entries);
    for (int i = 0; i < entries; ++i)
        palette[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2], 0};
    return palette;
}

// Compares the colours and leaves peFlags out. The size check comes first because the loop indexes
// b by a's size.
bool SameEntries(const std::vector<PALETTEENTRY> &a, const std::vector<PALETTEENTRY> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].peRed != b[i].peRed || a[i].peGreen != b[i].peGreen || a[i].peBlue != b[i].peBlue)
            return false;
    return true;
}

// Writes seeded lines, checks the block the module filled in, then identifies the file afresh and
// compares block, palette, pixels and flags. A failed ASSERT ends this combination, and the loop
// in the test goes on to the next.
void RoundTrip(const WrittenType &type, int width, int height)
{
    SCOPED_TRACE(std::string(type.name) + " " + std::to_string(width) + " x " +
                 std::to_string(height));
    // Type, width and height go into the seed and y is added per line, so the pixels vary between
    // lines as well as between combinations.
    const uint32_t seed = (uint32_t)(type.dataType * 1000 + width * 10 + height);
    const size_t lineBytes = HostLineBytes(type.dataType, width);
    std::vector<std::vector<uint8_t>> lines;
    for (int y = 0; y < height; ++y) {
        lines.push_back(PatternBytes(lineBytes, seed + y, PixelModulo(type.dataType)));
        // The module pads 8- and 1-bit lines in the host's own buffer: leave it room.
        lines.back().resize(lineBytes + 2, 0);
    }
    std::vector<PALETTEENTRY> palette = PatternPalette(type.paletteEntries, seed);
    DWORD paletteHandle = palette.empty() ? 0 : HostCreatePalette(palette);

    // Write.
    std::string path = TemporaryPath(std::string("rt-") + type.name + "-" +
                                     std::to_string(width) + "x" + std::to_string(height) +
                                     ".pcx");
    // 300 by 150 dots per inch, times 10000; two different values show up an exchange of x and y.
    HGLOBAL fileData = HostNewFileData(width, height, 3000000, 1500000, type.dataType,
                                       paletteHandle);
    ASSERT_TRUE(fileData);
    HFILE out = HostCreateFile(path.c_str());
    ASSERT_NE(out, HFILE_ERROR);
    std::vector<DWORD> writeFlags;
    // Emptied here so that the message of a failed write lists that write's reports.
    HostTakeReports();
    // The callback hands out pointers into lines, which outlives the call. at() throws on an index
    // outside the image instead of reading past the end.
    INT written = HostWriteLines(Module(), out, fileData,
                                 [&](INT index, INT lineWidth, DWORD flags, const void **line) {
                                     EXPECT_EQ(lineWidth, width);
                                     writeFlags.push_back(flags);
                                     *line = lines.at((size_t)index).data();
                                     return (INT_PTR)1;
                                 });
    // Closed ahead of the ASSERT, so a failed write does not leave the file open, and before the
    // file is identified below.
    HostCloseFile(out);
    ASSERT_EQ(written, 1) << ReportContexts(HostTakeReports());
    ASSERT_EQ((int)writeFlags.size(), height);

    // A copy, because it is still compared after the block itself has been freed.
    FileData afterWrite;
    ASSERT_TRUE(HostCopyFileData(fileData, &afterWrite));
    EXPECT_EQ(afterWrite.layout.version, type.version);
    EXPECT_EQ(afterWrite.layout.planes, type.planes);
    EXPECT_EQ(afterWrite.layout.bitsPerPlane, type.bitsPerPlane);
    EXPECT_EQ(afterWrite.layout.palettePos, type.palettePos);
    EXPECT_EQ(afterWrite.layout.paletteCount, type.paletteCount);
    EXPECT_EQ(afterWrite.layout.pcxType, type.pcxType);
    EXPECT_EQ(afterWrite.layout.dataOffset, 128);
    // PCX lines take an even number of bytes: the 3 bytes of 17 one-bit pixels have to grow.
    EXPECT_EQ(afterWrite.layout.bytesPerLine % 2, 0);
    // Takes exactly four characters, so the tag needs no terminator.
    EXPECT_EQ(std::string(afterWrite.formatTag, 4), "PCXF");
    EXPECT_EQ(afterWrite.dataType, type.dataType);  // the host's fields stay
    HostFreeFileData(fileData);  // and with it the host's palette

    // Read back.
    IdentifiedFile file(path);
    ASSERT_TRUE(file.accepted) << ReportContexts(file.reports);
    EXPECT_EQ(file.block.width, width);
    EXPECT_EQ(file.block.height, height);
    EXPECT_EQ(file.block.xResolution, 3000000);
    EXPECT_EQ(file.block.yResolution, 1500000);
    EXPECT_EQ(file.block.dataType, type.readType);
    EXPECT_EQ(file.block.bitsPerPixel, type.readBitsPerPixel);
    EXPECT_EQ(file.block.layout.bytesPerLine, afterWrite.layout.bytesPerLine);
    EXPECT_EQ(file.block.layout.pcxType, type.pcxType);
    // Gray256 has 256 entries in the file but none from the host, so it too must come back with
    // handle 0.
    if (type.paletteEntries)
        EXPECT_TRUE(SameEntries(HostPaletteEntries(file.block.palette), palette));
    else
        EXPECT_EQ(file.block.palette, 0u);

    // HiColor16 lines grow on the way: a width of 9 is written from 18 bytes and read as 27. The
    // other types read back at the size they were supplied.
    size_t readBytes = type.readBitsPerPixel == 24 ? (size_t)width * 3 : lineBytes;
    ReadLines read = ReadAllLines(file, readBytes);
    EXPECT_EQ(read.result, 1);
    ASSERT_EQ((int)read.lines.size(), height);
    for (int y = 0; y < height; ++y) {
        // Leaves off the two spare bytes added for the module's padding.
        std::vector<uint8_t> expected(lines[y].begin(), lines[y].begin() + (long)lineBytes);
        if (type.dataType == HiColor16)
            expected = ExpandHiColor(expected, width);
        std::vector<uint8_t> got = read.lines[y];
        if (type.dataType == BlackWhite && width % 8) {
            // Bits past the width are the padding's, not the image's.
            uint8_t keep = (uint8_t)(0xFF << (8 - width % 8));
            expected.back() &= keep;
            got.back() &= keep;
        }
        EXPECT_EQ(got, expected) << "line " << y;
        // 1 is set on every line, 4 on the first and 2 on the last. Three lines give 5, 1, 3, and
        // a single line gives 7.
        DWORD flags = 1 | (y == 0 ? 4 : 0) | (y == height - 1 ? 2 : 0);
        EXPECT_EQ(read.flags[y], flags) << "line " << y;
        EXPECT_EQ(writeFlags[y], flags) << "line " << y;
    }
}

TEST(RoundTrip, EveryWrittenTypeReadsBackWithItsPixels)
{
    // 6 types, 9 widths and 2 heights make 108 round trips. Height 1 is there because its line is
    // first and last at once.
    for (const WrittenType &type : writtenTypes)
        for (int width : widths)
            for (int height : {1, 3}) {
#ifndef _WIN32
                // One per combination and outside RoundTrip, so it is destroyed after the
                // identified file in there has been released.
                NothingLeftBehind nothingLeft;
#endif
                RoundTrip(type, width, height);
            }
}

TEST(RoundTrip, AHostThatStopsAReadLosesThePaletteAndGetsItsValue)
{
    std::string path = TemporaryPath("stop-read.pcx");
    // Four pixels per line plus two spare bytes for padding; the value 3 is within the 16 colours.
    std::vector<std::vector<uint8_t>> lines(5, std::vector<uint8_t>(6, 3));
    DWORD palette = HostCreatePalette(PatternPalette(16, 7));
    HGLOBAL fileData = HostNewFileData(4, 5, 720000, 720000, Indexed16, palette);
    HFILE out = HostCreateFile(path.c_str());
    ASSERT_EQ(HostWriteLines(Module(), out, fileData,
                             [&](INT index, INT, DWORD, const void **line) {
                                 *line = lines[(size_t)index].data();
                                 return (INT_PTR)1;
                             }),
              1);
    HostCloseFile(out);
    HostFreeFileData(fileData);

    for (INT stop : {0, -1}) {
        SCOPED_TRACE(stop);
        IdentifiedFile file(path);
        ASSERT_TRUE(file.accepted);
        // Makes sure there is a palette to lose, or the zero handle expected after the read would
        // prove nothing.
        ASSERT_NE(file.block.palette, 0u);
        int calls = 0;
        HostTakeReports();
        INT result = HostReadLines(Module(), file.image, [&](INT index, const BYTE *, INT, DWORD) {
            ++calls;
            return index == 2 ? stop : 1;
        });
        EXPECT_EQ(result, stop);
        EXPECT_EQ(calls, 3);
        EXPECT_TRUE(HostTakeReports().empty());
        FileData after;
        ASSERT_TRUE(HostCopyFileData(file.image.fileData, &after));
        EXPECT_EQ(after.palette, 0u);
        // file.block was copied before the read and still holds the old handle, so the host can be
        // asked about a palette the block no longer names.
        EXPECT_TRUE(HostPaletteEntries(file.block.palette).empty()) << "the palette is deleted";
    }
}

TEST(RoundTrip, AStoppedOrFailedWriteLeavesTheBlockAsTheHostMadeIt)
{
    // Six pixels and two spare bytes; the one buffer serves for every line.
    std::vector<uint8_t> line(8, 1);
    for (INT_PTR stop : {(INT_PTR)-1, (INT_PTR)0}) {
        SCOPED_TRACE((int)stop);
        std::string path = TemporaryPath("stop-write.pcx");
        HGLOBAL fileData = HostNewFileData(6, 4, 720000, 720000, Indexed256, 0);
        FileData before;
        ASSERT_TRUE(HostCopyFileData(fileData, &before));
        HFILE out = HostCreateFile(path.c_str());
        HostTakeReports();
        INT result = HostWriteLines(Module(), out, fileData,
                                    [&](INT index, INT, DWORD, const void **supplied) {
                                        *supplied = line.data();
                                        // Stops at the second line, so the module has already
                                        // taken one line when the write ends.
                                        return index == 1 ? stop : (INT_PTR)1;
                                    });
        HostCloseFile(out);
        EXPECT_EQ(result, (INT)stop);
        EXPECT_TRUE(HostTakeReports().empty());
        FileData after;
        ASSERT_TRUE(HostCopyFileData(fileData, &after));
        // Compares the whole block byte by byte, so a change in a field not named here shows too.
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
        HostFreeFileData(fileData);
    }
}

}  // namespace
