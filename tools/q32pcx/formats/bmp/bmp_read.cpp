// BMP files read: the Windows headers of 40, 52, 56, 108 and 124 bytes, the OS/2 ones of
// 12 and 16 to 64; 1, 4 and 8 bits through a palette, 16, 24 and 32 bits direct (with bit
// fields); RLE8 and RLE4; bottom-up and top-down. Uncompressed rows are streamed: a
// bottom-up file is read backwards a block of rows at a time, so memory stays flat in the
// height. RLE data can move anywhere in the frame (its deltas), so it is decoded whole,
// bounded as held_frame.h says.
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/q32pcx/image/held_frame.h"
#include "tools/q32pcx/image/image_formats.h"
#include "tools/q32pcx/image/resolution.h"

namespace {

constexpr size_t fileHeaderBytes = 14;
// ReadHeaders sizes its buffer by this, 14 + 124 = 138 bytes, and reads as many bytes as the
// header claims, so accepting a longer header means raising this too.
constexpr size_t largestInfoHeader = 124;
// Rows read at once from a file read backwards.
constexpr size_t blockBytes = 1 << 20;

// These are the numbers as the header stores them. compression_ keeps the raw value, which may be
// none of these until ReadHeaders has checked it against the bit depth.
enum Compression : uint32_t { bmpRgb = 0, bmpRle8 = 1, bmpRle4 = 2, bmpBitFields = 3,
                              bmpJpeg = 4, bmpPng = 5, bmpAlphaBitFields = 6 };

uint16_t Le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};

// One channel of a direct-colour pixel: its mask's place and width.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;  // the mask's value range, mask >> shift

    // False for a mask whose bits are not contiguous.
    bool Set(uint32_t m)
    {
        mask = m;
        if (!m)
            return true;
        while (!(m & 1))
            m >>= 1, ++shift;
        max = m;
        return (m & (m + 1)) == 0;
    }
    // Scaled to 8 bits as the reference decoders do: value × 255 / max, rounded down.
    uint8_t Value(uint32_t pixel) const
    {
        // An absent channel has max 0, so this also keeps the division below from dividing by
        // zero.
        if (!mask)
            return 0;
        // 64 bits, because a mask may be up to 32 bits wide and the product with 255 would
        // overflow 32. With a 5-bit mask, 16 gives 16 × 255 / 31 = 131 and 31 gives 255.
        uint64_t v = (pixel & mask) >> shift;
        return (uint8_t)(v * 255 / max);
    }
};

// Decodes in two ways, chosen by the compression. Open parses the headers and then the masks or
// the palette, which settle the form of the rows handed out. For uncompressed data ReadRow then
// maps each image line to a stored row, fetches it through block_ and unpacks it. For RLE data
// Open decodes the whole frame into held_, which the caller takes with TakeHeld and reads from in
// place of this object. A failure is kept in failure_, which Open copies out to its caller.
class BmpReader : public RowReader {
public:
    bool Open(FILE *file, FileFailure *failure);
    bool ReadRow(uint8_t *row) override;
    std::unique_ptr<HeldFrameReader> TakeHeld() { return std::move(held_); }

private:
    bool Fail(const std::string &why) { return FailInput(&failure_, why); }
    bool ReadHeaders();
    bool ReadMasks(const uint8_t *info, size_t infoBytes);
    bool ReadPalette(size_t at, size_t entryBytes);
    bool DecodeRle();
    bool ReadStoredRow(int64_t stored, const uint8_t **raw);
    bool Unpack(const uint8_t *raw, uint8_t *row, int line);

    std::unique_ptr<FILE, FileCloser> file_;
    // -1 while the size is unknown; the checks against the file's length are then skipped and a
    // short file shows up when it is read.
    int64_t fileSize_ = -1;
    uint32_t dataOffset_ = 0;
    int bits_ = 0;
    uint32_t compression_ = bmpRgb;
    bool topDown_ = false;
    bool os2_ = false;
    uint64_t stride_ = 0;
    Channel red_, green_, blue_, alpha_;
    bool hasAlpha_ = false;
    bool invertBits_ = false;  // a 1-bit palette of white, then black
    // Kept apart from info_.paletteCount, which ReadPalette resets to 0 for grey and bilevel
    // images: the index checks still need the real number of entries.
    uint32_t paletteCount_ = 0;
    std::vector<uint8_t> block_;
    // The starting values describe an empty range, so the first row asked for loads a block.
    int64_t blockFirst_ = -1, blockRows_ = 0;  // stored rows held in block_
    int rowsRead_ = 0;
    std::unique_ptr<HeldFrameReader> held_;
};

bool BmpReader::Open(FILE *file, FileFailure *failure)
{
    // Ownership is taken before anything can fail, so the file is closed with the reader on every
    // path out of here.
    file_.reset(file);
    if (fseek(file, 0, SEEK_END) == 0) {
        long end = ftell(file);
        fileSize_ = end < 0 ? -1 : end;
    }
    rewind(file);
    // RLE data is decoded only after the headers, since it needs the size, the palette count and
    // the data offset from them.
    if (!ReadHeaders() || (compression_ != bmpRgb && compression_ != bmpBitFields &&
                           compression_ != bmpAlphaBitFields && !DecodeRle())) {
        *failure = failure_;
        return false;
    }
    return true;
}

bool BmpReader::ReadHeaders()
{
    uint8_t head[fileHeaderBytes + largestInfoHeader] = {};
    FILE *file = file_.get();
    // The first 4 bytes of the information header are read along with the file header, because
    // they give its length and so how much more to read.
    if (fread(head, 1, fileHeaderBytes + 4, file) != fileHeaderBytes + 4 || head[0] != 'B' || head[1] != 'M')
        return Fail(ferror(file) ? std::string("read error: ") + strerror(errno)
                                 : "damaged BMP file: the header is cut short");
    dataOffset_ = Le32(head + 10);
    uint32_t infoBytes = Le32(head + 14);
    bool windows = infoBytes == 40 || infoBytes == 52 || infoBytes == 56 || infoBytes == 108 || infoBytes == 124;
    // Every accepted length that is not one of the five Windows ones counts as OS/2. The range
    // check that follows also keeps the next read inside head: at most 124 - 4 = 120 bytes more.
    os2_ = !windows;
    if (!windows && infoBytes != 12 && (infoBytes < 16 || infoBytes > 64))
        return Fail("damaged BMP file: an information header of " + std::to_string(infoBytes) +
                    " bytes is none of the known ones (12, 16 to 64, 40, 52, 56, 108, 124)");
    const uint8_t *info = head + fileHeaderBytes;
    if (fread(head + fileHeaderBytes + 4, 1, infoBytes - 4, file) != infoBytes - 4)
        return Fail("damaged BMP file: the header is cut short");
    int64_t width, height;
    // The 12-byte header has 16-bit sizes and no compression field, so compression_ keeps its
    // default of bmpRgb.
    if (infoBytes == 12) {
        width = Le16(info + 4);
        height = (int16_t)Le16(info + 6);
        bits_ = Le16(info + 10);
    } else {
        width = (int32_t)Le32(info + 4);
        height = (int32_t)Le32(info + 8);
        bits_ = Le16(info + 14);
        // A header shorter than 20 bytes ends before the compression field and is taken as
        // uncompressed.
        compression_ = infoBytes >= 20 ? Le32(info + 16) : bmpRgb;
    }
    // A negative height marks rows stored top first. Height is 64 bits wide here, so even the
    // lowest 32-bit value can be negated.
    if (height < 0) {
        topDown_ = true;
        height = -height;
    }
    if (!CheckImageSize(width, height, &failure_) || !CheckRowMemory(width, &failure_))
        return Fail("damaged BMP file: " + failure_.message);
    info_.width = (int)width;
    info_.height = (int)height;
    if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32)
        return Fail("BMP files of " + std::to_string(bits_) + " bits a pixel are not read (1, 4, 8, 16, 24 "
                    "and 32 are)");
    if (compression_ == bmpJpeg || compression_ == bmpPng)
        return Fail(std::string("this BMP file holds a ") + (compression_ == bmpJpeg ? "JPEG" : "PNG") +
                    " image, which the tool does not take from a BMP file: save it as a plain BMP");
    if (os2_ && compression_ >= bmpBitFields)
        return Fail("OS/2 BMP files compressed with Huffman coding or RLE24 are not read: save it as a "
                    "plain BMP");
    // RLE8 goes only with 8 bits, RLE4 only with 4, and bit fields only with 16 or 32. DecodeRle
    // and Unpack rely on this and do not check the pairing again.
    bool known = (compression_ == bmpRgb) || (compression_ == bmpRle8 && bits_ == 8) ||
                 (compression_ == bmpRle4 && bits_ == 4) ||
                 ((compression_ == bmpBitFields || compression_ == bmpAlphaBitFields) &&
                  (bits_ == 16 || bits_ == 32));
    if (!known)
        return Fail("damaged BMP file: compression " + std::to_string(compression_) + " with " +
                    std::to_string(bits_) + " bits a pixel");
    if (topDown_ && (compression_ == bmpRle8 || compression_ == bmpRle4))
        return Fail("damaged BMP file: RLE data is always stored bottom-up");
    if (infoBytes >= 32 && !os2_) {
        uint32_t xPerMetre = Le32(info + 24), yPerMetre = Le32(info + 28);
        if ((int32_t)xPerMetre > 0 && (int32_t)yPerMetre > 0)
            ResolutionFromPhys(xPerMetre, yPerMetre, true, &info_);
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words, so 16 bytes of which 15 hold pixels.
    stride_ = ((uint64_t)width * (uint64_t)bits_ + 31) / 32 * 4;
    // A size believed only as far as the file goes: one stored row must be in it.
    bool stored = compression_ != bmpRle8 && compression_ != bmpRle4;
    if (stored && fileSize_ >= 0 && (uint64_t)dataOffset_ + stride_ > (uint64_t)fileSize_)
        return Fail("damaged BMP file: the file ends before its first row of " + std::to_string(width) +
                    " pixels");
    size_t paletteAt = fileHeaderBytes + infoBytes;
    if (bits_ >= 16)
        return ReadMasks(info, infoBytes);
    // A count of 0, or a header too short to have the field, means the full palette: 16 entries at
    // 4 bits. A larger count is cut to that as well, which keeps the read within the 256 entries
    // ReadPalette has room for.
    uint32_t used = infoBytes >= 36 ? Le32(info + 32) : 0;
    uint32_t room = 1u << bits_;
    paletteCount_ = used == 0 || used > room ? room : used;
    return ReadPalette(paletteAt, infoBytes == 12 ? 3 : 4);
}

bool BmpReader::ReadMasks(const uint8_t *info, size_t infoBytes)
{
    info_.form = PixelForm::Rgb24;
    uint32_t masks[4] = {0, 0, 0, 0};
    // Without bit fields the layout is fixed: 5 bits a channel at 16 bits, 8 a channel at 32,
    // whose fourth byte is ignored because the alpha mask stays 0. At 24 bits the masks stay 0, as
    // Unpack takes those bytes directly.
    if (compression_ == bmpRgb) {
        if (bits_ == 16)
            masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
        else if (bits_ == 32)
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    } else if (infoBytes >= 52) {
        for (int i = 0; i < 3; ++i)
            masks[i] = Le32(info + 40 + 4 * i);
        if (infoBytes >= 56)
            masks[3] = Le32(info + 52);
    } else {
        // Bit fields after a 40-byte header: three masks, or four with alpha.
        uint8_t after[16];
        size_t count = compression_ == bmpAlphaBitFields ? 4 : 3;
        // Reads on from where ReadHeaders stopped, straight after the 40-byte header; a seek or
        // read added in between would break this.
        if (fread(after, 4, count, file_.get()) != count)
            return Fail("damaged BMP file: the header is cut short");
        for (size_t i = 0; i < count; ++i)
            masks[i] = Le32(after + 4 * i);
    }
    // A 16-bit pixel has no higher bits, so mask bits up there would only inflate max: 0xFFFFF800
    // cut to 0xF800 gives max 31, while uncut every value would scale to almost nothing.
    if (bits_ == 16)
        for (uint32_t &mask : masks)
            mask &= 0xFFFF;
    if (!red_.Set(masks[0]) || !green_.Set(masks[1]) || !blue_.Set(masks[2]) || !alpha_.Set(masks[3]))
        return Fail("damaged BMP file: a bit field whose bits are not side by side");
    hasAlpha_ = masks[3] != 0;
    return true;
}

// Reads entries of 3 or 4 bytes, stored blue first, into the RGB palette of info_, then picks the
// simplest form that fits: Bilevel for black and white, Gray8 for a full ramp, else Indexed8.
bool BmpReader::ReadPalette(size_t at, size_t entryBytes)
{
    uint8_t entries[256 * 4];
    if (fseek(file_.get(), (long)at, SEEK_SET) != 0 ||
        fread(entries, entryBytes, paletteCount_, file_.get()) != paletteCount_)
        return Fail("damaged BMP file: the palette is cut short");
    info_.paletteCount = (int)paletteCount_;
    // Only a full 256-entry palette where entry i is the grey level i counts as grey; the stored
    // indices are then the levels themselves and need no translation.
    bool ramp = paletteCount_ == 256;
    for (uint32_t i = 0; i < paletteCount_; ++i) {
        const uint8_t *e = entries + entryBytes * i;
        uint8_t *p = info_.palette + 3 * i;
        p[0] = e[2], p[1] = e[1], p[2] = e[0];
        ramp = ramp && p[0] == i && p[1] == i && p[2] == i;
    }
    info_.form = PixelForm::Indexed8;
    if (bits_ == 1 && paletteCount_ == 2 && PaletteIsBlackWhite(info_) && info_.palette[0] != info_.palette[3]) {
        info_.form = PixelForm::Bilevel;
        // Unpack copies Bilevel bits as they are when entry 0 is black; with white first it has to
        // flip them.
        invertBits_ = info_.palette[0] == 255;
    } else if (ramp) {
        info_.form = PixelForm::Gray8;
    }
    if (info_.form != PixelForm::Indexed8) {
        info_.paletteCount = 0;
        memset(info_.palette, 0, sizeof info_.palette);
    }
    return true;
}

// RLE8 or RLE4 into a whole frame of indices, bottom row first as stored.
bool BmpReader::DecodeRle()
{
    ImageInfo frame = info_;
    if (frame.form != PixelForm::Indexed8) {
        // The palette decides grey; the frame holds indices, which then are the levels.
        frame.form = PixelForm::Indexed8;
    }
    held_ = std::make_unique<HeldFrameReader>();
    if (!held_->Allocate(frame, "RLE-compressed BMP", &failure_))
        return false;
    // The frame was allocated as indices; this puts back the form the palette decided, so that a
    // grey image is presented as Gray8.
    held_->mutableInfo() = info_;
    FILE *file = file_.get();
    if (fseek(file, (long)dataOffset_, SEEK_SET) != 0 || (fileSize_ >= 0 && (int64_t)dataOffset_ > fileSize_))
        return Fail("damaged BMP file: its pixel data lies beyond its end");
    const int w = info_.width, h = info_.height;
    const bool four = compression_ == bmpRle4;
    int x = 0, y = 0;  // y counts stored rows, from the bottom
    auto put = [&](int index) {
        if (x < w && y < h) {
            if ((uint32_t)index >= paletteCount_)
                return false;
            held_->row(h - 1 - y)[x] = (uint8_t)index;
        }
        ++x;
        return true;
    };
    auto beyond = [&] {
        return Fail("damaged BMP file: a palette index beyond the palette of " +
                    std::to_string(paletteCount_) + " entries");
    };
    for (;;) {
        int count = getc(file), value = getc(file);
        // Testing value is enough: if count met the end of the file, so does the read after it.
        if (value == EOF)
            break;
        if (count > 0) {
            // An RLE4 run alternates the two halves of its byte: count 5 with 0x12 gives 1, 2, 1,
            // 2, 1. The run is abandoned once x has passed the right edge.
            for (int i = 0; i < count && x <= w; ++i)
                if (!put(four ? (i & 1 ? value & 15 : value >> 4) : value))
                    return beyond();
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            // Ending the last line completes the image, so a file without an end-of-image code is
            // still accepted.
            if (++y >= h)
                return true;
        } else if (value == 1) {  // end of the image
            return true;
        } else if (value == 2) {  // delta
            int dx = getc(file), dy = getc(file);
            if (dy == EOF)
                break;
            // Moves the position without painting; dx is relative to the current column, not to
            // the start of the line.
            x += dx;
            y += dy;
            if (y >= h)
                return true;
        } else {  // value pixels stored as they are, padded to 16 bits
            // Bytes the pixels take, needed only for the padding: 5 RLE4 pixels take 3 bytes, an
            // odd number, so one more is skipped below.
            int bytes = four ? (value + 1) / 2 : value;
            int data = 0;
            for (int i = 0; i < value; ++i) {
                // In RLE4 a byte serves two pixels, so a new one is fetched only for even i.
                if (!four || !(i & 1))
                    data = getc(file);
                if (data == EOF)
                    return Fail("damaged BMP file: the RLE data ends early");
                if (!put(four ? (i & 1 ? data & 15 : data >> 4) : data))
                    return beyond();
            }
            if (bytes & 1)
                getc(file);
        }
    }
    if (ferror(file))
        return Fail(std::string("read error: ") + strerror(errno));
    return Fail("damaged BMP file: the RLE data ends early (line " + std::to_string(h - y) + ")");
}

// A stored row (0 the first in the file), through a block of rows read at once: forwards
// for a top-down file, backwards for a bottom-up one.
bool BmpReader::ReadStoredRow(int64_t stored, const uint8_t **raw)
{
    // Rows are asked for in image order, so a bottom-up file walks down through the stored numbers
    // and a block must end at the row wanted. With a stride of 3000 and 1000 rows, a block has
    // 1048576 / 3000 = 349 rows: asking for row 999 loads 651 to 999, and asking for 650 loads 302
    // to 650.
    if (stored < blockFirst_ || stored >= blockFirst_ + blockRows_) {
        int64_t rows = (int64_t)(blockBytes / stride_);
        // A stride above blockBytes still needs one whole row in the block.
        if (rows < 1)
            rows = 1;
        if (rows > info_.height)
            rows = info_.height;
        int64_t first = topDown_ ? stored : stored - rows + 1;
        if (first < 0)
            first = 0;
        if (!topDown_)
            rows = stored - first + 1;
        else if (first + rows > info_.height)
            rows = info_.height - first;
        block_.resize((size_t)(rows * (int64_t)stride_));
        uint64_t offset = dataOffset_ + (uint64_t)first * stride_;
        blockFirst_ = -1;
        if (!SeekFileTo(file_.get(), offset))
            return Fail("damaged BMP file: the file ends early");
        size_t got = fread(block_.data(), 1, block_.size(), file_.get());
        if (got != block_.size()) {
            if (ferror(file_.get()))
                return Fail(std::string("read error: ") + strerror(errno));
            // Rows wholly there are still used: a top-down file then fails at its end.
            int64_t whole = (int64_t)(got / stride_);
            // A bottom-up block is wanted from its last row, which a short read lacks, so it
            // cannot be used.
            if (!topDown_ || whole == 0)
                return Fail("damaged BMP file: the file ends early");
            rows = whole;
        }
        blockFirst_ = first;
        blockRows_ = rows;
    }
    *raw = block_.data() + (size_t)((stored - blockFirst_) * (int64_t)stride_);
    return true;
}

// Turns a stored row into the form announced in info_. Bilevel, 24-bit and masked pixels return
// from their cases; the palette depths break out to the index check at the end. line counts from 0
// and is used only in messages.
bool BmpReader::Unpack(const uint8_t *raw, uint8_t *row, int line)
{
    const int w = info_.width;
    switch (bits_) {
    case 1:
        if (info_.form == PixelForm::Bilevel) {
            size_t bytes = RowBytes(info_);
            for (size_t i = 0; i < bytes; ++i)
                row[i] = invertBits_ ? (uint8_t)~raw[i] : raw[i];
            return true;
        }
        for (int x = 0; x < w; ++x)
            row[x] = (raw[x >> 3] >> (7 - (x & 7))) & 1;
        break;
    case 4:
        for (int x = 0; x < w; ++x)
            row[x] = x & 1 ? raw[x >> 1] & 15 : raw[x >> 1] >> 4;
        break;
    case 8:
        memcpy(row, raw, (size_t)w);
        break;
    case 24:
        for (int x = 0; x < w; ++x, raw += 3, row += 3)
            row[0] = raw[2], row[1] = raw[1], row[2] = raw[0];
        return true;
    default:
        for (int x = 0; x < w; ++x, row += 3) {
            uint32_t pixel = bits_ == 16 ? Le16(raw + 2 * x) : Le32(raw + 4 * x);
            // Every pixel must have all its alpha bits set; with a mask of 0xFF000000 an alpha of
            // 254 is already refused.
            if (hasAlpha_ && (pixel & alpha_.mask) != alpha_.mask)
                return Fail("the BMP image has transparent pixels (line " + std::to_string(line + 1) +
                            "), which the tool does not carry: flatten it onto a background first");
            row[0] = red_.Value(pixel), row[1] = green_.Value(pixel), row[2] = blue_.Value(pixel);
        }
        return true;
    }
    // A short palette leaves indices without a colour: 4 bits can say 15 where only 10 entries
    // exist. Grey needs no check, having all 256.
    if (info_.form == PixelForm::Indexed8)
        for (int x = 0; x < w; ++x)
            if (row[x] >= paletteCount_)
                return Fail("damaged BMP file: line " + std::to_string(line + 1) + " has palette index " +
                            std::to_string(row[x]) + ", beyond the palette of " +
                            std::to_string(paletteCount_) + " entries");
    return true;
}

bool BmpReader::ReadRow(uint8_t *row)
{
    if (rowsRead_ >= info_.height)
        return Fail("no more lines");
    int64_t stored = topDown_ ? rowsRead_ : info_.height - 1 - rowsRead_;
    const uint8_t *raw = nullptr;
    if (!ReadStoredRow(stored, &raw))
        return Fail(failure_.message + " (line " + std::to_string(rowsRead_ + 1) + ")");
    if (!Unpack(raw, row, rowsRead_))
        return false;
    // Counted only once the row has been delivered, so the messages above name the line that
    // failed.
    ++rowsRead_;
    return true;
}

}  // namespace

std::unique_ptr<RowReader> OpenBmpReader(FILE *file, FileFailure *failure)
{
    auto reader = std::make_unique<BmpReader>();
    if (!reader->Open(file, failure))
        return nullptr;
    // An RLE image is fully decoded by now, so the frame alone is returned; the BmpReader goes out
    // of scope and closes the file.
    if (std::unique_ptr<HeldFrameReader> held = reader->TakeHeld())
        return held;
    return reader;
}
