// Written files read back through this module's own reader: every data type at
// odd and even widths, seeded pseudo-random pixels and palettes.
#include <gtest/gtest.h>

#include "module/exports.h"
#include "support/q32misc.h"
#include "write_test_support.h"
#ifndef _WIN32
#include "support/platform_state.h"
#endif

namespace {

// Sends generated images through qfPcxFileWrite and back through qfPcxGetFileData and
// qfPcxFileRead, then compares fields, pixels and palette. The writer pulls lines from a
// LineSource; Read puts the written bytes into a fresh file, and the reader pushes its lines into
// a LineSink. Expected and Received bring both sides to a common form first, since HiColor16 comes
// back as TrueColor24 and the spare bits of a BlackWhite line carry no pixels.
struct ReadBack {
    INT fileDataResult = 0;
    INT readResult = 0;
    FileData fileData;
    std::vector<PALETTEENTRY> palette;
    std::vector<Bytes> lines;
};

// Its address travels through the reader as hostArg, so it must outlive the read. The lineBytes
// value has to fit the type the reader delivers, as Receive copies that many bytes from each line.
struct LineSink {
    size_t lineBytes;
    std::vector<Bytes> lines;

    static INT WINAPI Receive(DWORD_PTR hostArg, DWORD, INT, INT, INT, LPVOID *lines, DWORD,
                              INT, INT)
    {
        LineSink *self = (LineSink *)hostArg;
        const BYTE *line = (const BYTE *)lines[0];
        // Copied at once, so the later comparison does not depend on the reader's buffer.
        self->lines.emplace_back(line, line + self->lineBytes);
        return 1;
    }
};

ReadBack Read(const Bytes &file, INT width, INT dataType)
{
    ReadBack back;
    TestFile input(file);
    HGLOBAL block = (HGLOBAL)qfPcxGetFileData(input.handle(), 0, 0, 0);
    back.fileDataResult = block ? 1 : 0;
    // The fileData is left unset here, so callers must check fileDataResult before using it.
    if (!block)
        return back;
    back.fileData = CopyFileData(block);
    // HiColor16 is read back as 3 bytes per pixel, not the host's 2.
    LineSink sink{HostLineBytes(dataType == HiColor16 ? TrueColor24 : dataType, width), {}};
    back.readResult =
        qfPcxFileRead(input.handle(), 0, block, (DWORD_PTR)&sink, &LineSink::Receive, 0);
    back.lines = sink.lines;
    // Copied again because the palette handle is taken from the block as it stands after the read.
    FileData after = CopyFileData(block);
    HPALETTE palette = (HPALETTE)(UINT_PTR)after.palette;
    if (palette) {
        back.palette.resize(256);
        // Shrinks to the count GetPaletteEntries returns, so a 16-colour palette ends with 16
        // entries.
        back.palette.resize(GetPaletteEntries(palette, 0, 256, back.palette.data()));
        DeleteObject(palette);
    }
    GlobalFree(block);
    return back;
}

// The host's pixels as the reader gives them back: HiColor16 converted, the bits
// behind the last BlackWhite pixel cleared (the file holds 1s there).
Bytes Expected(INT dataType, INT width, const Bytes &line)
{
    // Leaves out the slack bytes that RandomLines puts behind the pixels.
    Bytes pixels(line.begin(), line.begin() + (long)HostLineBytes(dataType, width));
    if (dataType == HiColor16) {
        Bytes converted(3 * (size_t)width);
        MiscConvertHiColor(converted.data(), pixels.data(), width);
        return converted;
    }
    // For width 9 the last byte holds one pixel: 0xFF << 7, cut to a byte, is 0x80 and keeps just
    // the top bit.
    if (dataType == BlackWhite && width % 8)
        pixels.back() &= (BYTE)(0xFF << (8 - width % 8));
    return pixels;
}

Bytes Received(INT dataType, INT width, Bytes line)
{
    // The same mask as in Expected, so the spare bits are equal on both sides.
    if (dataType == BlackWhite && width % 8)
        line.back() &= (BYTE)(0xFF << (8 - width % 8));
    return line;
}

TEST(WriteRoundTrip, EveryTypeAndWidthReadsBackAsWritten)
{
    const INT widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 333};
    const INT heights[] = {1, 2, 5};
    const INT types[] = {TrueColor24, HiColor16, Indexed256, Gray256, Indexed16, BlackWhite};
    unsigned seed = 1;
    for (INT dataType : types) {
        for (INT width : widths) {
            for (INT height : heights) {
                SCOPED_TRACE("type " + std::to_string(dataType) + ", " + std::to_string(width) +
                             " x " + std::to_string(height));
#ifndef _WIN32
                NothingLeftBehind nothingLeft;
#endif
                // Gray256 gets no host palette, and none is compared for it.
                size_t paletteSize = dataType == Indexed16 ? 16 : dataType == Indexed256 ? 256 : 0;
                std::vector<PALETTEENTRY> entries = RandomPalette(paletteSize, seed);
                HPALETTE palette = paletteSize ? MakePalette(entries) : 0;
                std::vector<Bytes> lines = RandomLines(dataType, width, height, seed++);
                // Takes its own copy, so padding the writer adds to a host line cannot alter the
                // lines compared later.
                LineSource source(lines);
                TestFile file;
                HGLOBAL block = MakeFileData({width, height, dataType, 720000, 720000, palette});
                ASSERT_EQ(qfPcxFileWrite(file.handle(), block, source.hostArg(), source.callback()),
                          1);
                // Block and palette go only after the write has used them, and before the read,
                // which then has just the file to work from.
                GlobalFree(block);
                if (palette)
                    DeleteObject(palette);

                ReadBack back = Read(file.bytes(), width, dataType);
                ASSERT_EQ(back.fileDataResult, 1);
                EXPECT_EQ(back.fileData.width, width);
                EXPECT_EQ(back.fileData.height, height);
                EXPECT_EQ(back.fileData.dataType, dataType == HiColor16 ? TrueColor24 : dataType);
                EXPECT_EQ(back.fileData.xResolution, 720000);
                ASSERT_EQ(back.readResult, 1);
                // Has to stop the test on a mismatch, as the loop indexes back.lines by height.
                ASSERT_EQ(back.lines.size(), (size_t)height);
                for (INT y = 0; y < height; y++)
                    EXPECT_EQ(Hex(Received(dataType, width, back.lines[(size_t)y])),
                              Hex(Expected(dataType, width, lines[(size_t)y])))
                        << "line " << y;
                if (paletteSize) {
                    ASSERT_EQ(back.palette.size(), paletteSize);
                    for (size_t i = 0; i < paletteSize; i++) {
                        EXPECT_EQ(back.palette[i].peRed, entries[i].peRed) << "entry " << i;
                        EXPECT_EQ(back.palette[i].peGreen, entries[i].peGreen) << "entry " << i;
                        EXPECT_EQ(back.palette[i].peBlue, entries[i].peBlue) << "entry " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
