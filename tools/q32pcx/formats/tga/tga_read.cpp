// TGA files read: colour-mapped (8-bit indices into a map of 15, 16, 24 or 32-bit
// entries), true-colour (15, 16, 24, 32 bits) and grey (8 bits, or 16 with alpha),
// uncompressed or RLE, either origin (bottom-left as most files, top-left), and rows
// stored right to left. An uncompressed file is streamed (a bottom-up one read backwards
// a block of rows at a time); RLE packets run on from row to row, so a bottom-up RLE file
// is decoded whole, bounded as held_frame.h says; a top-down one streams.
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/q32pcx/image/held_frame.h"
#include "tools/q32pcx/image/image_formats.h"

namespace {

constexpr size_t headerBytes = 18;
// Bounds the memory ReadStoredRow takes for its block; a stored row longer than this still gets a
// block of one row.
constexpr size_t blockBytes = 1 << 20;

// Put together byte by byte, so neither the host's byte order nor the alignment of p matters:
// bytes 0x40, 0x01 give 320.
uint16_t Le16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};

// Open comes first and leaves the file at the first stored pixel. After it the caller takes one of
// two ways: ReadRow once a line, or, when needsWhole() says so, a single HoldWhole. Both go
// through raw_ and Convert and leave their reason in failure_, so they must not be mixed on one
// reader.
class TgaReader : public RowReader {
public:
    bool Open(FILE *file, FileFailure *failure);
    bool ReadRow(uint8_t *row) override;
    bool HoldWhole(std::unique_ptr<HeldFrameReader> *held);
    // Callers want the top line first, but a bottom-up file stores it last, and where an RLE row
    // starts is known only by decoding what precedes it.
    bool needsWhole() const { return rle_ && !topDown_; }

private:
    bool Fail(const std::string &why) { return FailInput(&failure_, why); }
    bool ReadHeader();
    bool ReadMap(const uint8_t *header);
    bool NextStored(uint8_t *raw);
    bool ReadStoredRow(int64_t stored, uint8_t *raw);
    bool Convert(const uint8_t *raw, uint8_t *row, int line);

    std::unique_ptr<FILE, FileCloser> file_;
    int kind_ = 0;            // 1 colour-mapped, 2 true-colour, 3 grey
    bool rle_ = false;
    bool topDown_ = false;
    bool rightToLeft_ = false;
    int depth_ = 0;           // bits a stored pixel
    int pixelBytes_ = 0;
    int alphaBits_ = 0;
    int mapFirst_ = 0;        // the index of the map's first entry
    uint64_t dataOffset_ = 0;
    size_t storedBytes_ = 0;  // a stored row
    // RLE: the packet under way.
    int runLeft_ = 0;
    // Kept with runLeft_ and runPixel_ between calls of NextStored, since a packet may begin in
    // one row and end in a later one.
    bool runRepeat_ = false;
    // Four bytes are enough: ReadHeader refuses depths above 32 bits.
    uint8_t runPixel_[4] = {};
    std::vector<uint8_t> block_;  // uncompressed: stored rows read at once
    // With no rows held, the first request falls outside the block and makes ReadStoredRow fill
    // it.
    int64_t blockFirst_ = -1, blockRows_ = 0;
    std::vector<uint8_t> raw_;
    // Lines delivered, counted from the top of the image whatever the order in the file.
    int rowsRead_ = 0;
};

bool TgaReader::Open(FILE *file, FileFailure *failure)
{
    // Ownership is taken before anything can fail, so a refused header also closes the file when
    // the reader goes.
    file_.reset(file);
    if (!ReadHeader()) {
        *failure = failure_;
        return false;
    }
    return true;
}

bool TgaReader::ReadHeader()
{
    uint8_t h[headerBytes];
    FILE *file = file_.get();
    if (fread(h, 1, headerBytes, file) != headerBytes)
        return Fail(ferror(file) ? std::string("read error: ") + strerror(errno)
                                 : "damaged TGA file: the header is cut short");
    int mapType = h[1], type = h[2];
    // The low three bits give the kind and the next one the compression: type 10 is 8 + 2, so
    // true-colour with RLE. The masks alone would let type 17 pass as kind 1, hence the check of
    // the whole number below.
    kind_ = type & 7;
    rle_ = (type & 8) != 0;
    bool known = (type >= 1 && type <= 3) || (type >= 9 && type <= 11);
    if (!known || mapType > 1)
        return Fail("not a TGA image the tool reads: image type " + std::to_string(type) + ", colour map type " +
                    std::to_string(mapType) + " (types 1, 2, 3 and their RLE forms 9, 10, 11 are read)");
    depth_ = h[16];
    int descriptor = h[17];
    alphaBits_ = descriptor & 15;
    rightToLeft_ = (descriptor & 0x10) != 0;
    topDown_ = (descriptor & 0x20) != 0;
    info_.width = Le16(h + 12);
    info_.height = Le16(h + 14);
    // Comes before the width and height enter the products and allocations below.
    if (!CheckImageSize(info_.width, info_.height, &failure_))
        return Fail("damaged TGA file: " + failure_.message);
    bool depthFits = kind_ == 1   ? depth_ == 8
                     : kind_ == 2 ? depth_ == 15 || depth_ == 16 || depth_ == 24 || depth_ == 32
                                  : depth_ == 8 || depth_ == 16;
    if (!depthFits)
        return Fail("TGA images of type " + std::to_string(type) + " with " + std::to_string(depth_) +
                    " bits a pixel are not read");
    if (kind_ == 1 && mapType != 1)
        return Fail("damaged TGA file: a colour-mapped image without a colour map");
    // Rounded up to whole bytes: 15 bits take 2 bytes, 24 take 3.
    pixelBytes_ = (depth_ + 7) / 8;
    storedBytes_ = (size_t)info_.width * (size_t)pixelBytes_;
    // h[0] is the length of the identification field between the header and the map: with 10 bytes
    // of it, what follows starts at 28. ReadMap then moves the offset past the map, so it has to
    // run before the offset is used for pixels.
    dataOffset_ = headerBytes + h[0];
    // Called for true-colour and grey images too if they carry a map, because its bytes still lie
    // before the pixels.
    if (mapType == 1 && !ReadMap(h))
        return false;
    if (kind_ == 1)
        info_.form = PixelForm::Indexed8;
    else if (kind_ == 2)
        info_.form = PixelForm::Rgb24;
    else
        info_.form = PixelForm::Gray8;
    // A size believed only as far as the file goes: a stored row (or an RLE packet of it)
    // must fit in it.
    if (fseek(file, 0, SEEK_END) == 0) {
        long end = ftell(file);
        // A packet covers at most 128 pixels and stores at least one of them, so this is a floor
        // for a compressed row: 1280 pixels of 3 bytes need no less than 3840 / 128 = 30 bytes. A
        // file that cannot be measured skips the test.
        uint64_t least = rle_ ? (uint64_t)info_.width * pixelBytes_ / 128 : storedBytes_;
        if (end >= 0 && dataOffset_ + least > (uint64_t)end)
            return Fail("damaged TGA file: the file ends before its first row of " + std::to_string(info_.width) +
                        " pixels");
    }
    // Allocated after the test above, so that a tiny file claiming a huge width is refused first.
    raw_.resize(storedBytes_);
    // The measuring left the position at the end of the file; NextStored reads on from wherever
    // the file stands and relies on this seek.
    return SeekFileTo(file, dataOffset_) ? true : Fail("damaged TGA file: the file ends early");
}

// The colour map: kept as the palette of a colour-mapped image, skipped for the others.
bool TgaReader::ReadMap(const uint8_t *h)
{
    mapFirst_ = Le16(h + 3);
    int length = Le16(h + 5), entryBits = h[7];
    int entryBytes = (entryBits + 7) / 8;
    uint64_t mapBytes = (uint64_t)length * (uint64_t)entryBytes;
    // The map's own start, saved because the next line moves dataOffset_ on to the pixels, which
    // must happen before the early return for other kinds.
    uint64_t mapAt = dataOffset_;
    dataOffset_ += mapBytes;
    if (kind_ != 1)
        return true;
    if (entryBits != 15 && entryBits != 16 && entryBits != 24 && entryBits != 32)
        return Fail("damaged TGA file: colour map entries of " + std::to_string(entryBits) + " bits");
    // Keeps the writes below within 256 palette entries: a first index of 16 with 240 entries just
    // fits, with 241 it is refused.
    if (length < 1 || mapFirst_ + length > 256)
        return Fail("TGA colour maps beyond 256 entries are not read (this one gives entries " +
                    std::to_string(mapFirst_) + " to " + std::to_string(mapFirst_ + length - 1) + ")");
    std::vector<uint8_t> map((size_t)mapBytes);
    if (!SeekFileTo(file_.get(), mapAt) || fread(map.data(), 1, map.size(), file_.get()) != map.size())
        return Fail("damaged TGA file: the colour map is cut short");
    // Counts the slots before the first entry as well: 16 entries from index 16 give 32. Convert
    // refuses indices below mapFirst_, which no entry filled.
    info_.paletteCount = mapFirst_ + length;
    for (int i = 0; i < length; ++i) {
        const uint8_t *e = map.data() + (size_t)i * entryBytes;
        uint8_t *p = info_.palette + 3 * (mapFirst_ + i);
        if (entryBytes == 2) {
            // Five bits a colour, red highest, scaled so that 31 becomes 255 and 16 becomes 16 *
            // 255 / 31 = 131. The top bit is ignored here.
            unsigned v = Le16(e);
            p[0] = (uint8_t)((v >> 10 & 31) * 255 / 31);
            p[1] = (uint8_t)((v >> 5 & 31) * 255 / 31);
            p[2] = (uint8_t)((v & 31) * 255 / 31);
        } else {
            // Stored as blue, green, red; the fourth byte of a 32-bit entry is passed over.
            p[0] = e[2], p[1] = e[1], p[2] = e[0];
        }
    }
    return true;
}

// The next stored row of an RLE file, packets running on across rows.
bool TgaReader::NextStored(uint8_t *raw)
{
    FILE *file = file_.get();
    for (int x = 0; x < info_.width; ++x) {
        if (runLeft_ == 0) {
            int head = getc(file);
            if (head == EOF)
                return Fail("damaged TGA file: the file ends early");
            // The top bit marks a repeated pixel, the other seven hold the count less one: 0x83 is
            // one pixel four times, 0x03 four pixels stored one after another. A repeated pixel is
            // read here once; the others are read as the loop reaches them.
            runRepeat_ = (head & 0x80) != 0;
            runLeft_ = (head & 0x7F) + 1;
            if (runRepeat_ && fread(runPixel_, 1, (size_t)pixelBytes_, file) != (size_t)pixelBytes_)
                return Fail("damaged TGA file: the file ends early");
        }
        uint8_t *at = raw + (size_t)x * pixelBytes_;
        if (runRepeat_)
            memcpy(at, runPixel_, (size_t)pixelBytes_);
        else if (fread(at, 1, (size_t)pixelBytes_, file) != (size_t)pixelBytes_)
            return Fail("damaged TGA file: the file ends early");
        --runLeft_;
    }
    return true;
}

// An uncompressed stored row (0 the first in the file), through a block of rows.
bool TgaReader::ReadStoredRow(int64_t stored, uint8_t *raw)
{
    if (stored < blockFirst_ || stored >= blockFirst_ + blockRows_) {
        // Whole rows to a block: rows of 300 bytes give 1048576 / 300 = 3495. The next line keeps
        // this between one row and the image's height.
        int64_t rows = (int64_t)(blockBytes / storedBytes_);
        rows = rows < 1 ? 1 : rows > info_.height ? info_.height : rows;
        // A bottom-up file is asked for falling row numbers, so the block ends at the wanted row
        // and the next requests find theirs in it. With 10000 rows and 3495 to a block, row 9999
        // loads 6505 to 9999, and row 6504 then loads 3010 to 6504.
        int64_t first = topDown_ ? stored : stored - rows + 1;
        if (first < 0)
            first = 0;
        // Trimmed to the rows that exist: in that example the last block, wanted for row 3009,
        // starts at 0 and holds 3010 rows.
        rows = topDown_ ? (first + rows > info_.height ? info_.height - first : rows) : stored - first + 1;
        block_.resize((size_t)rows * storedBytes_);
        blockFirst_ = -1;
        if (!SeekFileTo(file_.get(), dataOffset_ + (uint64_t)first * storedBytes_))
            return Fail("damaged TGA file: the file ends early");
        size_t got = fread(block_.data(), 1, block_.size(), file_.get());
        if (got != block_.size()) {
            // In a top-down file the wanted row is the first of the block, so the complete rows
            // before the cut are still delivered and the error comes at the first one missing. In
            // a bottom-up file the wanted row is the block's last, which a short read does not
            // complete.
            int64_t whole = (int64_t)(got / storedBytes_);
            if (!topDown_ || whole == 0)
                return Fail(ferror(file_.get()) ? std::string("read error: ") + strerror(errno)
                                                : "damaged TGA file: the file ends early");
            rows = whole;
        }
        blockFirst_ = first;
        blockRows_ = rows;
    }
    memcpy(raw, block_.data() + (size_t)(stored - blockFirst_) * storedBytes_, storedBytes_);
    return true;
}

// Turns a stored row into the form ReadHeader put in info_.form: one byte a pixel for indices and
// grey, three in red, green, blue order otherwise. line counts from 0 at the top and serves the
// messages.
bool TgaReader::Convert(const uint8_t *raw, uint8_t *row, int line)
{
    const int w = info_.width;
    auto transparent = [&] {
        return Fail("the TGA image has transparent pixels (line " + std::to_string(line + 1) +
                    "), which the tool does not carry: flatten it onto a background first");
    };
    for (int i = 0; i < w; ++i) {
        // i follows the file and x the image: in a row of 4 stored right to left, the first stored
        // pixel lands at x = 3.
        int x = rightToLeft_ ? w - 1 - i : i;
        const uint8_t *p = raw + (size_t)i * pixelBytes_;
        if (kind_ == 1) {
            if (p[0] < mapFirst_ || p[0] >= info_.paletteCount)
                return Fail("damaged TGA file: line " + std::to_string(line + 1) + " has colour map index " +
                            std::to_string(p[0]) + ", outside the map");
            row[x] = p[0];
        } else if (kind_ == 3) {
            // The second byte of 16-bit grey is taken as alpha whatever the descriptor says.
            if (depth_ == 16 && p[1] != 255)
                return transparent();
            row[x] = p[0];
        } else if (pixelBytes_ == 2) {
            unsigned v = Le16(p);
            // The top bit counts as alpha only if the descriptor declares exactly one alpha bit;
            // otherwise it is ignored and the pixel is kept.
            if (alphaBits_ == 1 && !(v & 0x8000))
                return transparent();
            row[3 * x] = (uint8_t)((v >> 10 & 31) * 255 / 31);
            row[3 * x + 1] = (uint8_t)((v >> 5 & 31) * 255 / 31);
            row[3 * x + 2] = (uint8_t)((v & 31) * 255 / 31);
        } else {
            // The fourth byte is alpha only where the descriptor gives it bits.
            if (pixelBytes_ == 4 && alphaBits_ > 0 && p[3] != 255)
                return transparent();
            row[3 * x] = p[2], row[3 * x + 1] = p[1], row[3 * x + 2] = p[0];
        }
    }
    return true;
}

bool TgaReader::ReadRow(uint8_t *row)
{
    if (rowsRead_ >= info_.height)
        return Fail("no more lines");
    bool read = rle_ ? NextStored(raw_.data())
                     : ReadStoredRow(topDown_ ? rowsRead_ : info_.height - 1 - rowsRead_, raw_.data());
    // The reading methods don't know the image line, so it is added here; Convert names it in its
    // own messages.
    if (!read)
        return Fail(failure_.message + " (line " + std::to_string(rowsRead_ + 1) + ")");
    if (!Convert(raw_.data(), row, rowsRead_))
        return false;
    // Reached only when the line was both read and converted, so a failed line is not counted.
    ++rowsRead_;
    return true;
}

// A bottom-up RLE file: every stored row decoded into a whole frame, top row first.
bool TgaReader::HoldWhole(std::unique_ptr<HeldFrameReader> *held)
{
    // Reads on from where Open left the file, so no row may have been taken before. *held is set
    // only once the whole image has decoded.
    auto frame = std::make_unique<HeldFrameReader>();
    if (!frame->Allocate(info_, "RLE-compressed TGA", &failure_))
        return false;
    for (int stored = 0; stored < info_.height; ++stored) {
        int line = info_.height - 1 - stored;
        if (!NextStored(raw_.data()))
            return Fail(failure_.message + " (line " + std::to_string(line + 1) + ")");
        if (!Convert(raw_.data(), frame->row(line), line))
            return false;
    }
    *held = std::move(frame);
    return true;
}

}  // namespace

std::unique_ptr<RowReader> OpenTgaReader(FILE *file, FileFailure *failure)
{
    auto reader = std::make_unique<TgaReader>();
    if (!reader->Open(file, failure))
        return nullptr;
    if (reader->needsWhole()) {
        std::unique_ptr<HeldFrameReader> held;
        // The reason is copied out because the reader, and failure_ with it, is destroyed on
        // return.
        if (!reader->HoldWhole(&held)) {
            *failure = reader->failure();
            return nullptr;
        }
        // The frame has all the lines by now, so the TgaReader can go and close the file.
        return held;
    }
    return reader;
}
