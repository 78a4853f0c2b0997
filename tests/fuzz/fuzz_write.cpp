// Writing: a fuzzed FileData (data type, size, resolution, palette, block size)
// and fuzzed lines through qfPcxFileWrite, some runs with a platform call failing.
// A write that succeeds is read back through qfPcxGetFileData and qfPcxFileRead and
// compared pixel for pixel; one that fails or is stopped must leave FileData exactly
// as the host filled it.
//
// Input: either a PCX file (seeds from the fixtures: its header chooses the
// image, its bytes after the header are the pixels) or raw bytes:
//   0 data type   1-2 width   3 height (from 0xF0: a width or height no header holds)
//   4-7, 8-11 resolutions   12 palette entries
//   13 FileData block size   14-15 where and how the host stops, then the palette
//   entries (3 bytes each) and the pixels, repeated as often as the image needs.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "module/exports.h"
#include "module/filedata.h"
#include "pcx/format.h"

namespace {

constexpr INT maxWidth = 600;
constexpr INT maxHeight = 40;

struct ByteStream {
    const uint8_t *data;
    size_t size;
    size_t pos = 0;
    // Repeats the bytes from the start when they run out; zeros when there are none.
    BYTE Next()
    {
        if (size == 0)
            return 0;
        if (pos >= size)
            pos = 0;
        return data[pos++];
    }
};

struct Image {
    INT dataType = Indexed256;
    bool writable = true;  // one of the six types the writer lays out
    bool unfitSize = false;  // width or height outside what a header holds
    INT width = 1;
    INT height = 1;
    INT xResolution = 0;
    INT yResolution = 0;
    int paletteEntries = 0;  // 0: no palette handle
    PALETTEENTRY palette[256] = {};
    SIZE_T blockSize = sizeof(FileData);
    INT stopLine = -1;  // -1: never
    INT_PTR stopResult = 0;
    ByteStream pixels{nullptr, 0};
};

const INT writableTypes[] = {TrueColor24, Indexed256, Indexed16, HiColor16, Gray256, BlackWhite};
const INT unwritableTypes[] = {Rgb8, 0, 1, 3, 128, -1};

uint16_t Word(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

INT Int32(const uint8_t *p)
{
    return (INT)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

void ChooseStop(Image &image, BYTE where, BYTE how)
{
    if (how < 0xC0 || image.height <= 0)
        return;  // most runs write the whole image
    image.stopLine = where % image.height;
    image.stopResult = (how & 1) ? -1 : 0;
}

// A PCX file from the fixtures: its own layout picks the nearest data type.
Image FromPcxFile(const uint8_t *data, size_t size)
{
    Image image;
    const PcxHeader &header = *reinterpret_cast<const PcxHeader *>(data);
    if (header.bitsPerPlane == 8 && header.planes == 3)
        image.dataType = (header.reserved & 1) ? HiColor16 : TrueColor24;
    else if (header.bitsPerPlane == 8)
        image.dataType = header.paletteInfo == 2 ? Gray256 : Indexed256;
    else if (header.planes == 1 && header.bitsPerPlane == 1)
        image.dataType = BlackWhite;
    else
        image.dataType = Indexed16;
    image.width = 1 + (INT)((uint16_t)(header.xMax - header.xMin) % maxWidth);
    image.height = 1 + (INT)((uint16_t)(header.yMax - header.yMin) % maxHeight);
    image.xResolution = header.hDpi * 10000 + header.filler[0];
    image.yResolution = header.vDpi * 10000 + header.filler[1];
    if (image.dataType == Indexed16) {
        image.paletteEntries = 16;
        for (int i = 0; i < 16; ++i)
            image.palette[i] = {header.headerPalette[3 * i], header.headerPalette[3 * i + 1],
                                header.headerPalette[3 * i + 2], 0};
    } else if (image.dataType == Indexed256 && size >= 128 + 769 && data[size - 769] == 0x0C) {
        image.paletteEntries = 256;
        const uint8_t *entries = data + size - 768;
        for (int i = 0; i < 256; ++i)
            image.palette[i] = {entries[3 * i], entries[3 * i + 1], entries[3 * i + 2], 0};
    }
    ChooseStop(image, header.filler[2], header.filler[3]);
    image.pixels = ByteStream{data + 128, size - 128};
    return image;
}

Image FromRawBytes(const uint8_t *data, size_t size)
{
    Image image;
    uint8_t fixed[16] = {};
    std::memcpy(fixed, data, size < sizeof fixed ? size : sizeof fixed);
    size_t used = size < sizeof fixed ? size : sizeof fixed;
    if (fixed[0] >= 0xF0) {
        image.dataType = unwritableTypes[fixed[0] % 6];
        image.writable = false;
    } else {
        image.dataType = writableTypes[fixed[0] % 6];
    }
    image.width = 1 + Word(fixed + 1) % maxWidth;
    image.height = 1 + fixed[3] % maxHeight;
    if (fixed[3] >= 0xF0) {  // a size that no header describes: a safe refusal is the test
        static const INT unfit[] = {0, -1, -65536, INT32_MIN, 65537, INT32_MAX};
        if (fixed[3] & 1)
            image.width = unfit[fixed[1] % 6];
        else
            image.height = unfit[fixed[1] % 6];
        image.unfitSize = true;
    }
    image.xResolution = Int32(fixed + 4);
    image.yResolution = Int32(fixed + 8);
    image.paletteEntries = fixed[12];
    image.blockSize = 616 + fixed[13] % (sizeof(FileData) - 616 + 1);
    ChooseStop(image, fixed[14], fixed[15]);
    ByteStream rest{data + used, size - used};
    for (int i = 0; i < image.paletteEntries; ++i)
        image.palette[i] = {rest.Next(), rest.Next(), rest.Next(), 0};
    rest.data += rest.pos;
    rest.size -= rest.pos > rest.size ? rest.size : rest.pos;
    rest.pos = 0;
    image.pixels = rest;
    return image;
}

// ---- the host's side of the write ---------------------------------------------------------
INT BytesPerLine(const Image &image)
{
    INT xMax = (image.width - 1) & 0xFFFF;
    return image.dataType == BlackWhite || image.dataType == Indexed16 ? (xMax / 8 + 2) / 2 * 2
                                                                       : (xMax + 2) / 2 * 2;
}

// The bytes of one host line, exactly as many as the data type needs.
size_t HostLineBytes(const Image &image)
{
    if (image.width <= 0 || image.width > 65536)
        return 0;
    switch (image.dataType) {
    case TrueColor24: return 3 * (size_t)image.width;
    case HiColor16: return 2 * (size_t)image.width;
    case Indexed256:
    case Gray256:
    case BlackWhite: return (size_t)BytesPerLine(image);
    default: return (size_t)image.width;
    }
}

struct WriteHost {
    Image *image;
    std::vector<std::vector<BYTE>> supplied;  // each line as handed over, before any padding
    BYTE *current = nullptr;                  // the line the module may use until the next call
    void *currentSlot = nullptr;
    INT linesAsked = 0;

    void Release()
    {
        std::free(current);
        current = nullptr;
    }
};

INT_PTR WINAPI SupplyLine(DWORD_PTR hostArg, DWORD zero, INT lineIndex, INT width, INT one,
                          DWORD flags, INT minusOne, INT seven)
{
    WriteHost &host = *reinterpret_cast<WriteHost *>(hostArg);
    Image &image = *host.image;
    fuzz::Check(zero == 0 && one == 1 && minusOne == -1 && seven == 7, "callback constants");
    fuzz::Check(width == image.width, "callback width");
    fuzz::Check(lineIndex == host.linesAsked, "lines asked out of order");
    fuzz::Check(lineIndex < image.height, "line asked past the image");
    DWORD expected = LineFlagLine | (lineIndex == 0 ? (DWORD)LineFlagFirst : 0u) |
                     (lineIndex == image.height - 1 ? (DWORD)LineFlagLast : 0u);
    fuzz::Check(flags == expected, "line flags");
    ++host.linesAsked;
    host.Release();
    if (lineIndex == image.stopLine)
        return image.stopResult;

    size_t bytes = HostLineBytes(image);
    host.current = static_cast<BYTE *>(std::malloc(bytes ? bytes : 1));
    for (size_t i = 0; i < bytes; ++i)
        host.current[i] = image.pixels.Next();
    host.supplied.emplace_back(host.current, host.current + bytes);
    host.currentSlot = host.current;
    return reinterpret_cast<INT_PTR>(&host.currentSlot);
}

// ---- reading the written file back -----------------------------------------------------------
struct ReadBack {
    const WriteHost *written;
    INT linesSeen = 0;
};

bool SamePixels(const Image &image, const std::vector<BYTE> &line, const BYTE *read)
{
    for (INT x = 0; x < image.width; ++x) {
        switch (image.dataType) {
        case TrueColor24:
            if (std::memcmp(read + 3 * x, line.data() + 3 * x, 3) != 0)
                return false;
            break;
        case HiColor16: {
            BYTE rgb[3];
            MiscConvertHiColor(rgb, line.data() + 2 * x, 1);
            if (std::memcmp(read + 3 * x, rgb, 3) != 0)
                return false;
            break;
        }
        case Indexed16:
            if (read[x] != (line[x] & 0x0F))
                return false;
            break;
        case BlackWhite: {
            BYTE mask = (BYTE)(0x80 >> (x % 8));
            if ((read[x / 8] & mask) != (line[x / 8] & mask))
                return false;
            break;
        }
        default:
            if (read[x] != line[x])
                return false;
        }
    }
    return true;
}

INT WINAPI CompareLine(DWORD_PTR hostArg, DWORD, INT lineIndex, INT width, INT, LPVOID *lines,
                       DWORD, INT, INT)
{
    ReadBack &back = *reinterpret_cast<ReadBack *>(hostArg);
    const Image &image = *back.written->image;
    fuzz::Check(width == image.width && lineIndex == back.linesSeen, "read back: line order");
    fuzz::Check(SamePixels(image, back.written->supplied[(size_t)lineIndex],
                           static_cast<const BYTE *>(lines[0])),
                "read back: pixels differ from those written");
    ++back.linesSeen;
    return 1;
}

// The palette as the written file must give it back.
void CheckPalette(const Image &image, HPALETTE palette)
{
    int count = image.dataType == Indexed16 ? 16 : image.dataType == Indexed256 ? 256 : 0;
    if (count == 0)
        return;
    fuzz::Check(palette != 0, "read back: no palette");
    PALETTEENTRY entries[256] = {};
    fuzz::Check(GetPaletteEntries(palette, 0, (UINT)count, entries) == (UINT)count,
                "read back: palette size");
    for (int i = 0; i < count; ++i) {
        PALETTEENTRY want = {(BYTE)i, (BYTE)i, (BYTE)i, 0};
        if (image.paletteEntries > 0)
            want = i < image.paletteEntries ? image.palette[i] : PALETTEENTRY{0, 0, 0, 0};
        fuzz::Check(entries[i].peRed == want.peRed && entries[i].peGreen == want.peGreen &&
                        entries[i].peBlue == want.peBlue,
                    "read back: palette entry differs");
    }
}

INT DpiTimes10000(INT resolution)
{
    INT dpi = (INT)((uint32_t)resolution + 5000u);  // the wrap of 32-bit arithmetic
    return (INT)(uint16_t)(dpi / 10000) * 10000;
}

void ReadBackAndCompare(const WriteHost &host, HFILE written)
{
    const Image &image = *host.image;
    HFILE file = PlatformOpenMemoryFile(PlatformMemoryFileData(written),
                                        PlatformMemoryFileSize(written));
    INT_PTR described = qfPcxGetFileData(file, 0, 0, 0);
    fuzz::Check(described != 0 && described != -1, "read back: written file not recognised");
    HGLOBAL handle = static_cast<HGLOBAL>(described);
    FileData *fileData = static_cast<FileData *>(GlobalLock(handle));
    INT expectedType = image.dataType == HiColor16 ? TrueColor24 : image.dataType;
    fuzz::Check(fileData->width == image.width && fileData->height == image.height,
                "read back: size");
    fuzz::Check(fileData->dataType == expectedType, "read back: data type");
    fuzz::Check(fileData->xResolution == DpiTimes10000(image.xResolution) &&
                    fileData->yResolution == DpiTimes10000(image.yResolution),
                "read back: resolution");
    CheckPalette(image, fileData->palette);
    GlobalUnlock(handle);

    ReadBack back{&host};
    INT result = qfPcxFileRead(file, 0, handle, reinterpret_cast<DWORD_PTR>(&back), &CompareLine, 0);
    fuzz::Check(result == 1 && back.linesSeen == image.height, "read back: not every line");

    fileData = static_cast<FileData *>(GlobalLock(handle));
    if (fileData->palette)
        DeleteObject(fileData->palette);
    GlobalUnlock(handle);
    GlobalFree(handle);
    PlatformCloseMemoryFile(file);
}

// ---- the host's FileData block ---------------------------------------------------------------
HGLOBAL MakeFileData(const Image &image, HPALETTE palette, std::vector<BYTE> &given)
{
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, image.blockSize);
    BYTE *bytes = static_cast<BYTE *>(GlobalLock(handle));
    for (SIZE_T i = 0; i < image.blockSize; ++i)
        bytes[i] = (BYTE)(0xA5 ^ i);  // every byte distinct from what the module sets
    FileData *fileData = reinterpret_cast<FileData *>(bytes);
    fileData->width = image.width;
    fileData->height = image.height;
    fileData->xResolution = image.xResolution;
    fileData->yResolution = image.yResolution;
    fileData->dataType = image.dataType;
    fileData->palette = palette;
    given.assign(bytes, bytes + image.blockSize);
    GlobalUnlock(handle);
    return handle;
}

// The bytes that a successful write sets; every other byte the host put there stays.
bool SetByWrite(size_t offset)
{
    return (offset >= 572 && offset < 584) || (offset >= 616 && offset < 620) ||
           (offset >= 648 && offset < 656) || (offset >= 684 && offset < 688) ||
           (offset >= 730 && offset < 752);
}

// lockFailed: a lock was made to fail. When it is the lock after the resize, the block
// has already grown to 754 bytes; what the host put in it must still be unchanged.
void CheckFileDataAfter(INT result, HGLOBAL handle, const std::vector<BYTE> &given,
                        bool lockFailed)
{
    SIZE_T size = GlobalSize(handle);
    const BYTE *bytes = static_cast<const BYTE *>(GlobalLock(handle));
    if (result != 1) {
        bool grown = lockFailed && size == sizeof(FileData);
        fuzz::Check(size == given.size() || grown, "FileData resized by a failed or stopped write");
        fuzz::Check(std::memcmp(bytes, given.data(), given.size()) == 0,
                    "FileData changed by a failed or stopped write");
    } else {
        fuzz::Check(size == sizeof(FileData), "FileData not resized to 754 bytes");
        for (size_t i = 0; i < given.size(); ++i)
            fuzz::Check(SetByWrite(i) || bytes[i] == given[i],
                        "a FileData byte the write does not own was changed");
        fuzz::Check(std::memcmp(bytes + 730, "PCXF", 4) == 0, "formatTag");
    }
    GlobalUnlock(handle);
}

// One input in four also makes one platform call of the write fail (a failing write
// may store part of its bytes); which one follows from a hash of the input.
struct PlannedFault {
    bool planned;
    PlatformCall call;
    long nth;
    long shortWrite;
};

PlannedFault PlanFault(const uint8_t *data, size_t size)
{
    static const PlatformCall kinds[] = {PlatformCallAlloc, PlatformCallRealloc, PlatformCallLock,
                                         PlatformCallWrite, PlatformCallSeek, PlatformCallString};
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return PlannedFault{hash % 4 == 0, kinds[(hash >> 2) % 6], 1 + (long)((hash >> 5) % 8),
                        (long)((hash >> 8) % 3) - 1};
}

void WriteImage(Image &image, const PlannedFault &fault)
{
    HPALETTE palette = 0;
    if (image.paletteEntries > 0) {
        BYTE storage[sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)] = {};
        LOGPALETTE *logical = reinterpret_cast<LOGPALETTE *>(storage);
        logical->palVersion = 0x300;
        logical->palNumEntries = (WORD)image.paletteEntries;
        std::memcpy(logical->palPalEntry, image.palette,
                    sizeof(PALETTEENTRY) * (size_t)image.paletteEntries);
        palette = CreatePalette(logical);
        fuzz::Check(palette != 0, "host palette");
    }
    std::vector<BYTE> given;
    HGLOBAL fileData = MakeFileData(image, palette, given);
    HFILE file = PlatformOpenMemoryFile(nullptr, 0);

    WriteHost host{&image, {}};
    if (fault.planned) {
        PlatformFailNth(fault.call, fault.nth);
        PlatformSetShortWrite(fault.shortWrite);
    }
    INT result = qfPcxFileWrite(file, fileData, reinterpret_cast<DWORD_PTR>(&host), &SupplyLine);
    PlatformResetFaults();
    host.Release();

    if (fault.planned)  // any outcome, but a success must read back and a failure change nothing
        fuzz::Check(result == 1 || result == 0 || result == image.stopResult, "write result");
    else if (image.unfitSize)
        fuzz::Check(result != 1, "a size that no header describes was written");
    else if (!image.writable)  // refused once the host has handed over line 0
        fuzz::Check(result == (image.stopLine == 0 ? image.stopResult : 0),
                    "a data type the writer cannot lay out was written");
    else if (image.stopLine >= 0)
        fuzz::Check(result == image.stopResult, "the host's stop was not passed on");
    else
        fuzz::Check(result == 1, "a clean write failed");
    CheckFileDataAfter(result, fileData, given, fault.planned && fault.call == PlatformCallLock);
    if (result == 1)
        ReadBackAndCompare(host, file);

    PlatformCloseMemoryFile(file);
    GlobalFree(fileData);
    if (palette)
        DeleteObject(palette);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::AttachModuleOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::AttachModuleOnce();
    fuzz::LeftBehindCheck leftBehind;
    Image image = size >= 128 && data[0] == 0x0A ? FromPcxFile(data, size) : FromRawBytes(data, size);
    WriteImage(image, PlanFault(data, size));
    return 0;
}
