/*
 * Reads a PNG file from its signature up to the first IDAT chunk and gathers size, colour type,
 * palette, transparency and resolution into one header. ReadPngHeader walks the chunks in file
 * order; each one kept is read whole, checked against its CRC and handed to the reader for its
 * kind, and the rest are passed over. The readers for PLTE and tRNS rely on what earlier chunks
 * left in the header, so IHDR must come first. Damage in a critical chunk ends the read, while a
 * damaged ancillary chunk is ignored.
 */
#include "tools/q32pcx/formats/png/png_chunks.h"

#include <cerrno>
#include <cstring>

#include "tools/q32pcx/formats/png/png_rules.h"

namespace {

const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The longest chunk kept: a full PLTE. Longer chunks of the kinds kept are damage
// (critical) or ignored (ancillary).
constexpr uint32_t keptChunkMax = 256 * 3;

// The casts come before the shifts so that a top byte of 0x80 or more is not shifted into the sign
// bit of an int.
uint32_t BigEndian32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

uint16_t BigEndian16(const uint8_t *p)
{
    return (uint16_t)(p[0] << 8 | p[1]);
}

bool Fail(FileFailure *failure, const char *what)
{
    return FailInput(failure, std::string("damaged PNG file: ") + what);
}

bool ReadFailed(FILE *file, FileFailure *failure)
{
    // A short fread means either an error or the end of the file, and only ferror tells them
    // apart. Call this straight after the failed fread, while errno is still its own.
    if (ferror(file))
        return FailInput(failure, std::string("read error: ") + strerror(errno));
    return Fail(failure, "the file ends early");
}

// Bit depths each colour type allows.
bool DepthAllowed(int colorType, int depth)
{
    switch ((PngColor)colorType) {
    case PngColor::Grey:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case PngColor::Palette:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case PngColor::Rgb:
    case PngColor::GreyAlpha:
    case PngColor::RgbAlpha:
        return depth == 8 || depth == 16;
    }
    // Reached when the byte from the file is no known colour type, so this also rejects unknown
    // types.
    return false;
}

bool ReadIhdr(const uint8_t *data, uint32_t length, PngHeader *header, FileFailure *failure)
{
    // Two sizes of 4 bytes and five single bytes; the fixed offsets below rely on it.
    if (length != 13)
        return Fail(failure, "IHDR has the wrong length");
    header->width = BigEndian32(data);
    header->height = BigEndian32(data + 4);
    header->depth = data[8];
    header->colorType = data[9];
    if (header->width > 0x7FFFFFFF || header->height > 0x7FFFFFFF)
        return Fail(failure, "IHDR gives a size beyond 2^31 - 1");
    if (!PngSizeAllowed(header->width, header->height, false, failure))
        return false;
    if (!DepthAllowed(header->colorType, header->depth))
        return Fail(failure, "IHDR gives a colour type and bit depth that do not go together");
    if (data[10] != 0 || data[11] != 0 || data[12] > 1)
        return Fail(failure, "IHDR gives an unknown compression, filter or interlace method");
    header->interlaced = data[12] == 1;
    return true;
}

// PLTE and tRNS of a palette image are bounded by the bit depth; extra entries are
// dropped, as libpng drops them.
bool ReadPlte(const uint8_t *data, uint32_t length, PngHeader *header, FileFailure *failure)
{
    bool palette = header->colorType == (int)PngColor::Palette;
    if (length % 3 != 0 || length == 0 || length > keptChunkMax) {
        if (palette)
            return Fail(failure, "PLTE has an invalid length");
        return true;  // a suggested palette of a true-colour image: not used
    }
    if (!palette)
        return true;
    int count = (int)(length / 3);
    // A 4-bit image can address 16 colours, so a PLTE of 60 bytes (20 entries) keeps its first 16.
    // IHDR has already held a palette image to 8 bits, so this never exceeds 256.
    int most = 1 << header->depth;
    header->paletteCount = count > most ? most : count;
    memcpy(header->palette, data, 3 * header->paletteCount);
    return true;
}

void ReadTrns(const uint8_t *data, uint32_t length, PngHeader *header)
{
    switch ((PngColor)header->colorType) {
    case PngColor::Palette:
        // A tRNS that comes before PLTE finds a count of 0 and is ignored, as is one longer than
        // the palette kept. A shorter one is fine: trnsCount tells how many leading entries have
        // an alpha.
        if (header->paletteCount == 0 || length == 0 || length > (uint32_t)header->paletteCount)
            return;
        header->trnsCount = (int)length;
        memcpy(header->trnsAlpha, data, length);
        break;
    case PngColor::Grey:
        if (length != 2)
            return;
        // The key takes two bytes whatever the bit depth: 00 FF is sample value 255 in an 8-bit
        // image.
        header->key[0] = BigEndian16(data);
        break;
    case PngColor::Rgb:
        if (length != 6)
            return;
        for (int i = 0; i < 3; ++i)
            header->key[i] = BigEndian16(data + 2 * i);
        break;
    default:  // an alpha channel says it all
        return;
    }
    header->hasTrns = true;
}

void ReadPhys(const uint8_t *data, uint32_t length, PngHeader *header)
{
    if (length != 9)
        return;
    header->hasPhys = true;
    header->xPerUnit = BigEndian32(data);
    header->yPerUnit = BigEndian32(data + 4);
    // Any other unit leaves the two numbers meaningful only as a ratio, the pixel's shape.
    header->perMetre = data[8] == 1;
}

// Passes over length bytes and the CRC of a chunk the tool does not use.
bool Skip(FILE *file, uint32_t length, FileFailure *failure)
{
    uint8_t scrap[4096];
    // The 4 added bytes are the CRC, which is read but not checked. A length of 5000 makes 5004
    // bytes, read as 4096 and then 908.
    uint64_t left = (uint64_t)length + 4;
    while (left > 0) {
        size_t part = left < sizeof scrap ? (size_t)left : sizeof scrap;
        if (fread(scrap, 1, part, file) != part)
            return ReadFailed(file, failure);
        left -= part;
    }
    return true;
}

}  // namespace

// Takes the finished CRC of the bytes before, or 0 at the start, so data can be fed in pieces: the
// inversion on entry undoes the one on the previous return. The result is the usual CRC-32, one
// table lookup per byte.
uint32_t PngCrc(uint32_t crc, const uint8_t *data, size_t size)
{
    static uint32_t table[256];
    static bool made = false;
    if (!made) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        made = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool ReadPngHeader(FILE *file, PngHeader *header, FileFailure *failure)
{
    uint8_t start[8];
    size_t got = fread(start, 1, sizeof start, file);
    if (got != sizeof start || memcmp(start, signature, sizeof signature) != 0) {
        if (ferror(file))
            return ReadFailed(file, failure);
        return FailInput(failure, "not a PNG file");
    }
    bool first = true;
    bool seenPlte = false, seenTrns = false, seenPhys = false;
    for (;;) {
        uint8_t head[8];
        if (fread(head, 1, sizeof head, file) != sizeof head)
            return ReadFailed(file, failure);
        uint32_t length = BigEndian32(head);
        const uint8_t *type = head + 4;
        if (length > 0x7FFFFFFF)
            return Fail(failure, "a chunk is longer than 2^31 - 1 bytes");
        for (int i = 0; i < 4; ++i)
            if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z')))
                return Fail(failure, "a chunk has an invalid name");
        // Bit 0x20 is what makes an ASCII letter lower case: PLTE starts with a capital and is
        // critical, tRNS does not and is ancillary.
        bool critical = (type[0] & 0x20) == 0;
        bool isIhdr = memcmp(type, "IHDR", 4) == 0;
        // One test for two rules: the first chunk must be IHDR, and no later one may be. Past this
        // point the colour type and depth are known for every other chunk.
        if (first != isIhdr)
            return Fail(failure, first ? "the file does not start with IHDR" : "IHDR appears twice");
        first = false;
        // The chunk's length and name are already consumed, so on success the file stands at the
        // first byte of image data.
        if (memcmp(type, "IDAT", 4) == 0) {
            if (header->colorType == (int)PngColor::Palette && header->paletteCount == 0)
                return Fail(failure, "a palette image without PLTE");
            return true;
        }
        if (memcmp(type, "IEND", 4) == 0)
            return Fail(failure, "no image data");
        bool plte = memcmp(type, "PLTE", 4) == 0;
        bool trns = memcmp(type, "tRNS", 4) == 0;
        bool phys = memcmp(type, "pHYs", 4) == 0;
        // Only the first usable chunk of a kind counts. The seen flags are set after the CRC
        // check, so a damaged tRNS does not keep a later good one from being read.
        bool kept = isIhdr || (plte && !seenPlte) || (trns && !seenTrns) || (phys && !seenPhys);
        if (!kept) {
            // A second PLTE is critical by its name but is skipped rather than refused.
            if (critical && !plte)
                return Fail(failure, "an unknown critical chunk");
            if (!Skip(file, length, failure))
                return false;
            continue;
        }
        // This bound keeps the read below inside body, which has room for the name, 768 bytes of
        // data and the CRC.
        if (length > keptChunkMax) {
            if (critical)
                return Fail(failure, isIhdr ? "IHDR has the wrong length" : "PLTE has an invalid length");
            if (!Skip(file, length, failure))
                return false;
            continue;
        }
        uint8_t body[4 + keptChunkMax + 4];
        // The CRC covers the name and the data but not the length, so the name is put in front to
        // check both in one run.
        memcpy(body, type, 4);
        if (fread(body + 4, 1, length + 4, file) != length + 4)
            return ReadFailed(file, failure);
        const uint8_t *data = body + 4;
        if (PngCrc(0, body, 4 + length) != BigEndian32(data + length)) {
            if (critical)
                return Fail(failure, "a critical chunk has a bad CRC");
            // The data and CRC have been read, so the file already stands at the next chunk.
            continue;  // as libpng: a damaged ancillary chunk is dropped
        }
        if (isIhdr) {
            if (!ReadIhdr(data, length, header, failure))
                return false;
        } else if (plte) {
            seenPlte = true;
            if (!ReadPlte(data, length, header, failure))
                return false;
        } else if (trns) {
            seenTrns = true;
            ReadTrns(data, length, header);
        } else {
            seenPhys = true;
            ReadPhys(data, length, header);
        }
    }
}
