// What the read tests share: PCX files built from a header and pixel data (over the test
// file and encoder of tests/support), a host that records the lines it receives, and a read
// through the exports as a host makes it.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/exports.h"
#include "module/filedata.h"
#include "pcx/format.h"
#include "platform/platform.h"
#include "support/blocks.h"
#include "support/hex.h"
#include "support/rle.h"
#include "support/test_file.h"
#ifndef _WIN32
#include "platform/posix/hooks.h"
#endif

namespace readtest {

using Bytes = std::vector<BYTE>;
using testsupport::CopyFileData;
using testsupport::Hex;
using testsupport::Rle;
using testsupport::TestFile;

// A header of the given layout for a width x height image at 72 dpi; bytesPerLine 0 gives
// the smallest even count for the width.
inline PcxHeader MakeHeader(BYTE bitsPerPlane, BYTE version, BYTE planes, INT width, INT height,
                            WORD bytesPerLine = 0)
{
    PcxHeader header;
    std::memset(&header, 0, sizeof header);
    header.manufacturer = 10;
    header.version = version;
    header.encoding = 1;
    header.bitsPerPlane = bitsPerPlane;
    header.xMin = 0;
    header.yMin = 0;
    header.xMax = (WORD)(width - 1);
    header.yMax = (WORD)(height - 1);
    header.hDpi = 72;
    header.vDpi = 72;
    header.planes = planes;
    if (bytesPerLine == 0)
        bytesPerLine = (WORD)(((width * bitsPerPlane + 7) / 8 + 1) / 2 * 2);
    header.bytesPerLine = bytesPerLine;
    header.paletteInfo = 1;
    return header;
}

inline Bytes PcxFile(const PcxHeader &header, const Bytes &data, const Bytes &tail = {})
{
    Bytes file((const BYTE *)&header, (const BYTE *)&header + sizeof header);
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

// The 769-byte block at the end of a 256-colour file; entry i is (i, 255 - i, i / 2) unless
// given.
inline Bytes EndPalette(BYTE marker = 0x0C)
{
    Bytes block(769);
    block[0] = marker;
    for (int i = 0; i < 256; ++i) {
        block[1 + 3 * i] = (BYTE)i;
        block[2 + 3 * i] = (BYTE)(255 - i);
        block[3 + 3 * i] = (BYTE)(i / 2);
    }
    return block;
}

inline HPALETTE PaletteOf(const FileData &fileData)
{
    return (HPALETTE)(UINT_PTR)fileData.palette;
}

// The entries of a palette as "r,g,b r,g,b ..." (flags must all be 0).
inline std::string PaletteText(HPALETTE palette, UINT count)
{
    std::vector<PALETTEENTRY> entries(count);
    UINT got = GetPaletteEntries(palette, 0, count, entries.data());
    std::string text;
    for (UINT i = 0; i < got; ++i) {
        if (!text.empty())
            text += ' ';
        text += std::to_string(entries[i].peRed) + "," + std::to_string(entries[i].peGreen) + "," +
                std::to_string(entries[i].peBlue);
        EXPECT_EQ(entries[i].peFlags, 0) << "entry " << i;
    }
    return text;
}

// Frees a block from identification together with its palette.
inline void ReleaseFileData(HGLOBAL block)
{
    if (block == 0)
        return;
    FileData *fileData = (FileData *)GlobalLock(block);
    if (fileData->palette != 0)
        DeleteObject((HGDIOBJ)(UINT_PTR)fileData->palette);
    GlobalUnlock(block);
    GlobalFree(block);
}

// Bytes of one host line: what the host reads for bitsPerPixel x width bits.
inline size_t HostLineBytes(INT bitsPerPixel, INT width)
{
    return ((size_t)bitsPerPixel * (size_t)width + 7) / 8;
}

// One call of the read callback as the host saw it.
struct LineCall {
    DWORD_PTR hostArg;
    DWORD zero;
    INT index;
    INT width;
    INT one;
    LPVOID *lines;
    DWORD flags;
    INT minusOne;
    INT seven;
    Bytes line;  // the first lineBytes bytes of the line
};

// The host side of a read: keeps a copy of every line; answers `answer`, or `stopResult`
// at line `stopIndex`.
class LineSink {
public:
    explicit LineSink(size_t lineBytes) : lineBytes_(lineBytes) {}

    void stopAt(INT index, INT result)
    {
        stopIndex_ = index;
        stopResult_ = result;
    }
    INT answer = 1;

    ReadLineCallback callback() const { return &LineSink::Receive; }
    DWORD_PTR hostArg() { return (DWORD_PTR)this; }

    std::vector<LineCall> calls;

    std::string flags() const
    {
        std::string text;
        for (const LineCall &call : calls)
            text += (text.empty() ? "" : " ") + std::to_string(call.flags);
        return text;
    }

private:
    static INT WINAPI Receive(DWORD_PTR hostArg, DWORD zero, INT index, INT width, INT one,
                              LPVOID *lines, DWORD flags, INT minusOne, INT seven)
    {
        LineSink *self = (LineSink *)hostArg;
        const BYTE *line = (const BYTE *)lines[0];
        self->calls.push_back({hostArg, zero, index, width, one, lines, flags, minusOne, seven,
                               Bytes(line, line + self->lineBytes_)});
        return index == self->stopIndex_ ? self->stopResult_ : self->answer;
    }

    size_t lineBytes_;
    INT stopIndex_ = -1;
    INT stopResult_ = 0;
};

// What a whole read gave: the result, every line the host received, the block afterwards.
struct ReadOutcome {
    INT_PTR identified = 0;  // qfPcxGetFileData's result
    INT result = 0;          // qfPcxFileRead's result
    FileData fileData{};     // the block after the read
    std::vector<Bytes> lines;
    std::string paletteText;  // the palette as identification built it
};

// Identifies and reads a file through the exports, as a host would; frees everything. Each
// line is copied for copyBytes bytes, or for what the host reads of it when 0. A host that
// changes its block between the two calls does so in changeBlock.
inline ReadOutcome ReadThroughExports(const Bytes &content, size_t copyBytes = 0,
                                      const std::function<void(FileData *)> &changeBlock = {})
{
    ReadOutcome outcome;
    TestFile file(content);
    outcome.identified = qfPcxGetFileData(file.handle(), 0, 0, 0);
    if (outcome.identified == 0 || outcome.identified == -1)
        return outcome;
    HGLOBAL block = (HGLOBAL)outcome.identified;
    if (changeBlock) {
        FileData *fileData = (FileData *)GlobalLock(block);
        changeBlock(fileData);
        GlobalUnlock(block);
    }
    FileData before = CopyFileData(block);
    if (before.palette != 0)
        outcome.paletteText = PaletteText(PaletteOf(before), before.layout.paletteCount);
    if (copyBytes == 0)
        copyBytes = HostLineBytes(before.bitsPerPixel, before.width > 0 ? before.width : 0);
    LineSink sink(copyBytes);
    outcome.result = qfPcxFileRead(file.handle(), 0, block, sink.hostArg(), sink.callback(), 0);
    outcome.fileData = CopyFileData(block);
    for (LineCall &call : sink.calls)
        outcome.lines.push_back(call.line);
    ReleaseFileData(block);
    return outcome;
}


}  // namespace readtest
