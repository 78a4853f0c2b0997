// The host's protocol: the fixed layouts shared with the host, FileData (754 bytes) with its
// PcxLayout, FormatInfo (112 bytes), the DataType codes and LineFlags. What a PCX file itself
// holds is in pcx/format.h.
#pragma once

#include <cstddef>

#include "platform/platform.h"

enum DataType : INT {
    TrueColor24 = 2,
    Indexed256 = 4,
    Indexed16 = 8,
    HiColor16 = 16,
    Gray256 = 32,
    BlackWhite = 64,
    Rgb8 = 1024,  // a pcxType only; reaches the host as Indexed16
};

// LineFlags, passed with every line read or written.
enum LineFlag : DWORD {
    LineFlagLine = 1,
    LineFlagLast = 2,
    LineFlagFirst = 4,
};

// palettePos: where a file's palette lies.
constexpr SHORT palettePosNone = 0;
constexpr SHORT palettePosHeader = 16;
constexpr SHORT palettePosEnd = -769;  // 0xFCFF: the last 769 bytes of the file

#pragma pack(push, 1)

struct PcxLayout {
    WORD version;
    WORD bytesPerLine;
    SHORT palettePos;
    WORD dataOffset;
    WORD paletteCount;
    WORD planes;
    SHORT pcxType;
    WORD bitsPerPlane;
};

struct FileData {
    BYTE unused0[4];
    char fileName[260];
    BYTE unused264[296];
    WORD field560;
    WORD field562;
    BYTE unused564[4];
    DWORD fileSize;
    INT readable;
    INT field576;
    INT field580;
    BYTE unused584[4];
    INT bitsPerPixel;
    INT width;
    INT height;
    INT xResolution;
    INT yResolution;
    INT dataType;
    DWORD palette;  // a palette handle, or 0
    INT field616;
    BYTE unused620[28];
    INT field648;
    INT field652;
    INT field656;
    INT field660;
    BYTE unused664[18];
    SHORT field682;
    INT field684;
    BYTE unused688[4];
    INT field692;
    INT field696;
    BYTE unused700[4];
    INT field704;
    INT field708;
    BYTE unused712[18];
    char formatTag[4];  // "PCXF", no terminator
    WORD field734;
    PcxLayout layout;
    BYTE unused752[2];
};

struct FormatInfo {
    WORD caps1;
    WORD caps2;
    INT word4[6];  // offsets 4 to 24
    char shortName[4];
    char longName[48];
    INT word80;
    INT word84;
    INT word88;
    BYTE unused92[20];
};

#pragma pack(pop)

static_assert(sizeof(PcxLayout) == 16);
static_assert(offsetof(PcxLayout, bytesPerLine) == 2 && offsetof(PcxLayout, palettePos) == 4 &&
              offsetof(PcxLayout, dataOffset) == 6 && offsetof(PcxLayout, paletteCount) == 8 &&
              offsetof(PcxLayout, planes) == 10 && offsetof(PcxLayout, pcxType) == 12 &&
              offsetof(PcxLayout, bitsPerPlane) == 14);

static_assert(sizeof(FileData) == 754);
static_assert(offsetof(FileData, fileName) == 4 && offsetof(FileData, field560) == 560 &&
              offsetof(FileData, field562) == 562 && offsetof(FileData, fileSize) == 568 &&
              offsetof(FileData, readable) == 572 && offsetof(FileData, field576) == 576 &&
              offsetof(FileData, field580) == 580 && offsetof(FileData, bitsPerPixel) == 588 &&
              offsetof(FileData, width) == 592 && offsetof(FileData, height) == 596 &&
              offsetof(FileData, xResolution) == 600 && offsetof(FileData, yResolution) == 604 &&
              offsetof(FileData, dataType) == 608 && offsetof(FileData, palette) == 612 &&
              offsetof(FileData, field616) == 616 && offsetof(FileData, field648) == 648 &&
              offsetof(FileData, field652) == 652 && offsetof(FileData, field656) == 656 &&
              offsetof(FileData, field660) == 660 && offsetof(FileData, field682) == 682 &&
              offsetof(FileData, field684) == 684 && offsetof(FileData, field692) == 692 &&
              offsetof(FileData, field696) == 696 && offsetof(FileData, field704) == 704 &&
              offsetof(FileData, field708) == 708 && offsetof(FileData, formatTag) == 730 &&
              offsetof(FileData, field734) == 734 && offsetof(FileData, layout) == 736);

static_assert(sizeof(FormatInfo) == 112);
static_assert(offsetof(FormatInfo, word4) == 4 && offsetof(FormatInfo, shortName) == 28 &&
              offsetof(FormatInfo, longName) == 32 && offsetof(FormatInfo, word80) == 80 &&
              offsetof(FormatInfo, word84) == 84 && offsetof(FormatInfo, word88) == 88 &&
              offsetof(FormatInfo, unused92) == 92);

// ---- the fields of a block that describes a PCX file -------------------------------------
// Values that every block identification makes, and every block a write has described, holds.
// The host's protocol fixes them; where their meaning is known they have a name here, the
// others (580, 734, and 560, 562, 692 from identification) are what the host expects to find.
constexpr INT fileDataTailBytes = 18;  // field684: the bytes from layout to the block's end
static_assert(fileDataTailBytes == sizeof(FileData) - offsetof(FileData, layout));
constexpr char fileDataFormatTag[4] = {'P', 'C', 'X', 'F'};

// The fields identification and a successful write both store; those this sets to 0 are
// the host's own, which a write must clear.
inline void StorePcxFileFields(FileData *fileData)
{
    fileData->readable = 1;
    fileData->field576 = 0;
    fileData->field580 = 2;
    fileData->field616 = 0;
    fileData->field648 = 0;
    fileData->field652 = 0;
    fileData->field684 = fileDataTailBytes;
    for (int i = 0; i < 4; ++i)
        fileData->formatTag[i] = fileDataFormatTag[i];
    fileData->field734 = 400;
}
