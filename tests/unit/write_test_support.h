// What the write tests share: a file to write into and read back in both lanes,
// a host FileData block, a host palette, and a host that supplies lines.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/filedata.h"
#include "pcx/format.h"
#include "platform/platform.h"
#include "support/blocks.h"
#include "support/hex.h"
#include "support/test_file.h"
#ifndef _WIN32
#include "platform/posix/hooks.h"
#endif

using Bytes = std::vector<BYTE>;

using testsupport::BlockBytes;
using testsupport::CopyFileData;
using testsupport::TestFile;

// The image fields that the host fills before a write.
struct ImageFields {
    INT width;
    INT height;
    INT dataType;
    INT xResolution = 720000;
    INT yResolution = 720000;
    HPALETTE palette = 0;
};

// A host FileData block of size bytes: every byte a recognisable pattern, then the
// image fields. The caller frees it.
inline HGLOBAL MakeFileData(const ImageFields &image, size_t size = sizeof(FileData))
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    BYTE *bytes = (BYTE *)GlobalLock(block);
    for (size_t i = 0; i < size; i++)
        bytes[i] = (BYTE)(i * 7 + 3);
    FileData *fileData = (FileData *)bytes;
    fileData->width = image.width;
    fileData->height = image.height;
    fileData->xResolution = image.xResolution;
    fileData->yResolution = image.yResolution;
    fileData->dataType = image.dataType;
    fileData->palette = (DWORD)(UINT_PTR)image.palette;
    GlobalUnlock(block);
    return block;
}

// A logical palette of the host's; the caller deletes it.
inline HPALETTE MakePalette(const std::vector<PALETTEENTRY> &entries)
{
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    LOGPALETTE *logical = (LOGPALETTE *)storage.data();
    logical->palVersion = 0x300;
    logical->palNumEntries = (WORD)entries.size();
    for (size_t i = 0; i < entries.size(); i++)
        logical->palPalEntry[i] = entries[i];
    return CreatePalette(logical);
}

// One call of the write callback, as the host saw it.
struct LineRequest {
    DWORD_PTR hostArg;
    DWORD zero;
    INT index;
    INT width;
    INT one;
    DWORD flags;
    INT minusOne;
    INT seven;
};

// The host side of a write: hands out its lines in turn; can fail (0) or stop (-1)
// at one line. Every line has room for slack bytes behind its pixels, since the
// writer pads some layouts in the host's own line.
class LineSource {
public:
    explicit LineSource(std::vector<Bytes> lines) : lines_(std::move(lines)) {}

    // At line index the callback answers result (0 or -1) instead of a line.
    void answerAt(INT index, INT_PTR result)
    {
        answerIndex_ = index;
        answerResult_ = result;
    }
    // The callback answers with a location that holds no line.
    void answerNullLineAt(INT index) { nullIndex_ = index; }

    WriteLineCallback callback() const { return &LineSource::Supply; }
    DWORD_PTR hostArg() { return (DWORD_PTR)this; }

    std::vector<LineRequest> requests;
    const std::vector<Bytes> &lines() const { return lines_; }

private:
    static INT_PTR WINAPI Supply(DWORD_PTR hostArg, DWORD zero, INT index, INT width, INT one,
                                 DWORD flags, INT minusOne, INT seven)
    {
        LineSource *self = (LineSource *)hostArg;
        self->requests.push_back({hostArg, zero, index, width, one, flags, minusOne, seven});
        if (index == self->answerIndex_)
            return self->answerResult_;
        if (index == self->nullIndex_) {
            self->linePointer_ = nullptr;
            return (INT_PTR)&self->linePointer_;
        }
        if (index < 0 || (size_t)index >= self->lines_.size())
            return 0;
        self->linePointer_ = self->lines_[(size_t)index].data();
        return (INT_PTR)&self->linePointer_;
    }

    std::vector<Bytes> lines_;
    BYTE *linePointer_ = nullptr;
    INT answerIndex_ = -1;
    INT_PTR answerResult_ = 0;
    INT nullIndex_ = -1;
};

// Bytes of one host line of a data type, without slack.
inline size_t HostLineBytes(INT dataType, INT width)
{
    switch (dataType) {
    case TrueColor24: return 3 * (size_t)width;
    case HiColor16: return 2 * (size_t)width;
    case BlackWhite: return ((size_t)width + 7) / 8;
    default: return (size_t)width;
    }
}

// Room the writer may use behind a host line's pixels (its padding).
constexpr size_t hostLineSlack = 4;

// Seeded pseudo-random host lines for a data type: indices below 16 for Indexed16,
// any byte otherwise.
inline std::vector<Bytes> RandomLines(INT dataType, INT width, INT height, unsigned seed)
{
    unsigned state = seed * 2654435761u + 12345u;
    std::vector<Bytes> lines((size_t)height);
    for (Bytes &line : lines) {
        line.assign(HostLineBytes(dataType, width) + hostLineSlack, 0);
        for (size_t i = 0; i < HostLineBytes(dataType, width); i++) {
            state = state * 1103515245u + 12345u;
            BYTE value = (BYTE)(state >> 16);
            line[i] = dataType == Indexed16 ? (BYTE)(value & 0x0F) : value;
        }
    }
    return lines;
}

// Seeded pseudo-random colours.
inline std::vector<PALETTEENTRY> RandomPalette(size_t count, unsigned seed)
{
    std::vector<PALETTEENTRY> entries(count);
    unsigned state = seed;
    for (PALETTEENTRY &e : entries) {
        state = state * 1103515245u + 12345u;
        e = {(BYTE)(state >> 8), (BYTE)(state >> 16), (BYTE)(state >> 24), 0};
    }
    return entries;
}

// Lines given as bytes, each with slack behind it.
inline std::vector<Bytes> WithSlack(std::vector<Bytes> lines)
{
    for (Bytes &line : lines)
        line.resize(line.size() + hostLineSlack, 0);
    return lines;
}

using testsupport::Hex;

inline Bytes Slice(const Bytes &bytes, size_t from, size_t count)
{
    if (from >= bytes.size())
        return {};
    size_t end = from + count < bytes.size() ? from + count : bytes.size();
    return Bytes(bytes.begin() + (long)from, bytes.begin() + (long)end);
}
