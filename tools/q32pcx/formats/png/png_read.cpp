// PNG files read through libpng's row interface, one row per call, so that memory does
// not grow with the height. Hazards of the format, and what closes each:
//  - the header's size is believed by nothing before it is checked against the tool's
//    limits (png_rules.h), here and again by libpng's own user limits;
//  - an interlaced image can only be delivered whole: it is, up to a fixed cap of decoded
//    rows, and its memory is taken lazily so that a file without the data costs little;
//  - text, profile and unknown chunks can each inflate to megabytes: none is kept, every
//    ancillary chunk but tRNS and pHYs is skipped unread, and a kept chunk is capped;
//  - row buffers are allocated only at the first row, after the caller has had the size
//    and could turn the image down for its output;
//  - palette indices beyond the palette, and transparency, are refused row by row.
#include "tools/q32pcx/formats/png/png_read.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/q32pcx/files/buffered_file.h"
#include "tools/q32pcx/files/open_file.h"
#include "tools/q32pcx/formats/png/png_idat_inflate.h"
#include "tools/q32pcx/formats/png/png_libpng.h"
#include "tools/q32pcx/formats/png/png_rules.h"
#include "tools/q32pcx/image/tone_rows.h"

namespace {

constexpr size_t signatureBytes = 8;
// The signature and the start of IHDR (length, type, width, height): enough to check the
// size before libpng sees the file.
constexpr size_t prefixBytes = signatureBytes + 16;

// Ancillary chunks libpng knows but the tool has no use for: skipped as unknown ones are.
const png_byte skippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
                                 "sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int skippedChunkCount = 16;
static_assert(sizeof skippedChunks == 5 * skippedChunkCount, "five bytes a chunk name");

struct FreeDeleter {
    void operator()(uint8_t *p) const { free(p); }
};

uint32_t BigEndian32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

class PngReader : public RowReader {
public:
    ~PngReader() override;
    bool Open(FILE *file, FileFailure *failure);
    bool ReadRow(uint8_t *row) override;
    // --depth 8 (or an output of 8 bits): 16-bit samples scaled to 8 bits, else kept.
    void AcceptWideSamples() { depth8_ = true; }

private:
    static void ReadData(png_structp png, png_bytep data, size_t length);
    bool CheckPrefix();
    void StartHeader();
    bool ReadHeader();
    bool StartRows();
    bool ReadWhole();
    bool Failed(const char *where);
    // Whether libpng's row is not ours: an alpha channel to drop, samples to scale.
    bool Separate() const { return alpha_ || (wide_ && depth8_); }
    bool WideRow(const uint8_t *pixels, uint8_t *row);

    BufferedFile file_;
    uint8_t prefix_[prefixBytes];  // read before libpng starts, handed to it first
    std::unique_ptr<PngIdatInflater> inflater_;  // the rest, with the image data inflated
    size_t prefixGiven_ = signatureBytes;
    png_structp png_ = nullptr;
    png_infop pngInfo_ = nullptr;
    PngTrouble trouble_;
    PngRowCheck check_{ImageInfo{}};
    bool alpha_ = false;       // rows arrive with an alpha channel, checked and dropped
    bool depth8_ = false;
    bool wide_ = false;        // rows arrive with 16-bit samples, scaled to 8 bits with depth8_
    std::vector<uint8_t> scaled_;                 // a 16-bit row at 8 bits
    bool interlaced_ = false;
    bool started_ = false;
    size_t pngRowBytes_ = 0;   // a row as libpng delivers it
    std::vector<uint8_t> pngRow_;                 // such a row, when it differs from ours
    std::unique_ptr<uint8_t, FreeDeleter> whole_; // an interlaced image
    int rowsRead_ = 0;
};

PngReader::~PngReader()
{
    if (png_)
        png_destroy_read_struct(&png_, &pngInfo_, nullptr);
}

// libpng's input: the prefix first, then the file. A short read is the file's end or,
// with the stream's error set, the system's trouble.
void PngReader::ReadData(png_structp png, png_bytep data, size_t length)
{
    auto *self = (PngReader *)png_get_io_ptr(png);
    size_t given = 0;
    while (given < length && self->prefixGiven_ < prefixBytes)
        data[given++] = self->prefix_[self->prefixGiven_++];
    if (given == length)
        return;
    FILE *file = self->file_.get();
    size_t want = length - given;
    PngIdatInflater *inflater = self->inflater_.get();
    if ((inflater ? inflater->Read(data + given, want) : fread(data + given, 1, want, file)) != want) {
        if (ferror(file))
            self->trouble_.system = strerror(errno);
        else if (inflater && !inflater->fault().empty())
            png_error(png, inflater->fault().c_str());
        png_error(png, "the file ends early");
    }
}

bool PngReader::Failed(const char *where)
{
    if (!trouble_.system.empty())
        FailInput(&failure_, "read error: " + trouble_.system);
    else
        FailInput(&failure_, "damaged PNG file: " + trouble_.libpng + where);
    return false;
}

bool PngReader::Open(FILE *file, FileFailure *failure)
{
    file_.Adopt(file);
    size_t got = fread(prefix_, 1, prefixBytes, file_.get());
    if (got < signatureBytes || png_sig_cmp(prefix_, 0, signatureBytes) != 0)
        return FailInput(failure, ferror(file_.get()) ? std::string("read error: ") + strerror(errno)
                                                      : "not a PNG file");
    if (got < prefixBytes)
        return FailInput(failure, "damaged PNG file: the file ends early");
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &trouble_, PngError, PngWarning);
    if (png_)
        pngInfo_ = png_create_info_struct(png_);
    if (!png_ || !pngInfo_)
        return FailInput(failure, "out of memory");
    if (memcmp(prefix_ + signatureBytes + 4, "IHDR", 4) == 0)
        inflater_ = std::make_unique<PngIdatInflater>(file_.get(), BigEndian32(prefix_ + signatureBytes));
    if (!CheckPrefix() || !ReadHeader()) {
        *failure = failure_;
        return false;
    }
    return true;
}

// The size, from the IHDR that must follow the signature, before anything believes it.
bool PngReader::CheckPrefix()
{
    const uint8_t *ihdr = prefix_ + signatureBytes;
    if (memcmp(ihdr + 4, "IHDR", 4) != 0)
        return true;  // libpng says what is wrong
    return PngSizeAllowed(BigEndian32(ihdr + 8), BigEndian32(ihdr + 12), false,
                          &failure_);
}

// libpng set up to skip what the tool does not use, then the chunks before the image.
void PngReader::StartHeader()
{
    png_set_read_fn(png_, this, &ReadData);
    png_set_sig_bytes(png_, (int)signatureBytes);
    png_set_user_limits(png_, pngMaxWidth, pngMaxHeight);
    png_set_chunk_malloc_max(png_, pngChunkMaxBytes);
    png_set_chunk_cache_max(png_, 16);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, skippedChunks, skippedChunkCount);
    if (inflater_)  // which checks the stream's own checksum
        png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#ifdef Q32PCX_PNG_FUZZING
    // The fuzz target's mutations would otherwise stop at the checksums.
    png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(png_, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(png_, pngInfo_);
}

// Chooses our row form from the file's colour type and sets libpng up to deliver it; rows
// are not started yet (StartRows).
bool PngReader::ReadHeader()
{
    if (!PngGuarded(png_, [this] { StartHeader(); }))
        return Failed("");
    png_uint_32 width, height;
    int depth, colorType, interlace;
    png_get_IHDR(png_, pngInfo_, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    wide_ = depth == 16;
    scaledFromWide_ = wide_ && depth8_;
    info_.width = (int)width;  // within pngMaxWidth × pngMaxHeight (CheckPrefix, libpng)
    info_.height = (int)height;
    info_.form = PngRowForm(colorType, depth, &alpha_);
    bool widenGrey = colorType == PNG_COLOR_TYPE_GRAY && depth > 1 && depth < 8;
    bool unpackIndices = colorType == PNG_COLOR_TYPE_PALETTE && depth < 8;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png_, pngInfo_, &entries, &count);
        info_.paletteCount = count > 256 ? 256 : count;
        for (int i = 0; i < info_.paletteCount; ++i) {
            info_.palette[3 * i] = entries[i].red;
            info_.palette[3 * i + 1] = entries[i].green;
            info_.palette[3 * i + 2] = entries[i].blue;
        }
    }
    check_ = PngRowCheck(info_);
    if (!alpha_ && png_get_valid(png_, pngInfo_, PNG_INFO_tRNS)) {
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_color_16p key = nullptr;
        png_get_tRNS(png_, pngInfo_, &alphas, &alphaCount, &key);
        if (wide_) {
            unsigned wideKey[3] = {colorType == PNG_COLOR_TYPE_RGB ? key->red : key->gray,
                                   key->green, key->blue};
            check_.SetWideKey(wideKey, colorType == PNG_COLOR_TYPE_RGB ? 3 : 1);
        } else if (colorType == PNG_COLOR_TYPE_PALETTE)
            check_.SetPaletteAlpha(alphas, alphaCount);
        else if (colorType == PNG_COLOR_TYPE_RGB)
            check_.SetRgbKey(key->red, key->green, key->blue, depth);
        else
            check_.SetGreyKey(key->gray, depth);
    }
    if (png_get_valid(png_, pngInfo_, PNG_INFO_pHYs)) {
        png_uint_32 xPerMetre, yPerMetre;
        int unit;
        png_get_pHYs(png_, pngInfo_, &xPerMetre, &yPerMetre, &unit);
        ResolutionFromPhys(xPerMetre, yPerMetre, unit == PNG_RESOLUTION_METER, &info_);
    }
    interlaced_ = interlace != PNG_INTERLACE_NONE;
    pngRowBytes_ = (size_t)PngDeliveredRowBytes(info_, alpha_);  // ≤ 4 MB (pngMaxWidth)
    if (wide_)
        pngRowBytes_ *= 2;
    if (wide_ && !depth8_)
        info_.form = WideFormOf(info_.form);  // check_ keeps the 8-bit form's channels
    if (interlaced_ && !PngInterlacedSizeAllowed(pngRowBytes_, height, &failure_))
        return false;
    auto transforms = [&] {
        if (widenGrey)
            png_set_expand_gray_1_2_4_to_8(png_);
        if (unpackIndices)
            png_set_packing(png_);
        if (interlaced_)
            png_set_interlace_handling(png_);
    };
    return PngGuarded(png_, transforms) || Failed("");
}

// The row buffers, once a row is asked for.
bool PngReader::StartRows()
{
    if (!PngGuarded(png_, [this] { png_read_update_info(png_, pngInfo_); }))
        return Failed("");
    started_ = true;
    if (inflater_ && inflater_->Inflating()) {
        // The IDAT chunks libpng reads from here on are the inflater's, their CRCs its
        // own (the file's were checked there): not computed a second time.
        png_set_crc_action(png_, PNG_CRC_QUIET_USE, PNG_CRC_NO_CHANGE);
        if ((uint64_t)RowBytes(info_) * (uint64_t)info_.height >= pngInflateAheadBytes)
            inflater_->RunAhead();
    }
    if (Separate() && !interlaced_)
        pngRow_.resize(pngRowBytes_);
    if (wide_ && depth8_)
        scaled_.resize(pngRowBytes_ / 2);
    return true;
}

bool PngReader::ReadWhole()
{
    // calloc: pages untouched until a pass reaches them, so a file that lacks the data
    // fails before it costs the full size.
    whole_.reset((uint8_t *)calloc((size_t)info_.height, pngRowBytes_));
    std::vector<png_bytep> rows;
    if (whole_)
        rows.resize((size_t)info_.height);
    if (!whole_)
        return FailInput(&failure_, "not enough memory to decode the interlaced PNG image");
    for (int y = 0; y < info_.height; ++y)
        rows[y] = whole_.get() + pngRowBytes_ * y;
    if (!PngGuarded(png_, [&] { png_read_image(png_, rows.data()); })) {
        whole_.reset();
        return Failed("");
    }
    return true;
}

bool PngReader::ReadRow(uint8_t *row)
{
    if (rowsRead_ >= info_.height)
        return FailInput(&failure_, "no more lines");
    if (!started_ && !StartRows())
        return false;
    const uint8_t *pixels = row;
    bool separate = Separate();
    if (interlaced_) {
        if (!whole_ && !ReadWhole())
            return false;
        pixels = whole_.get() + pngRowBytes_ * rowsRead_;
        if (!separate)
            memcpy(row, pixels, pngRowBytes_);
    } else {
        uint8_t *target = separate ? pngRow_.data() : row;
        if (!PngGuarded(png_, [&] { png_read_row(png_, target, nullptr); })) {
            char where[32];
            snprintf(where, sizeof where, " (line %d)", rowsRead_ + 1);
            return Failed(where);
        }
        pixels = target;
    }
    if (wide_ && !depth8_) {
        if (!WideRow(pixels, row))
            return false;
        ++rowsRead_;
        return true;
    }
    if (wide_) {
        // Alpha too is scaled, so an alpha that rounds to 255 counts as opaque.
        if (!check_.WideKeyFree(pixels, pngRowBytes_ / 2, rowsRead_, &failure_))
            return false;
        Samples16To8(pixels, scaled_.data(), scaled_.size());
        pixels = scaled_.data();
        if (!alpha_)
            memcpy(row, pixels, scaled_.size());
    }
    bool fine = alpha_ ? check_.StripAlpha(pixels, row, rowsRead_, &failure_)
                       : check_.Check(row, rowsRead_, &failure_);
    if (!fine)
        return false;
    ++rowsRead_;
    return true;
}

// A row kept at 16 bits: checked against the key, its alpha checked and dropped (row
// holds it already when there is none).
bool PngReader::WideRow(const uint8_t *pixels, uint8_t *row)
{
    return check_.WideKeyFree(pixels, pngRowBytes_ / 2, rowsRead_, &failure_) &&
           (!alpha_ || check_.StripWideAlpha(pixels, row, rowsRead_, &failure_));
}

}  // namespace

std::unique_ptr<RowReader> OpenPngReaderStream(FILE *file, FileFailure *failure, bool depth8)
{
    auto reader = std::make_unique<PngReader>();
    if (depth8)
        reader->AcceptWideSamples();
    if (!reader->Open(file, failure))
        return nullptr;
    return reader;
}

std::unique_ptr<RowReader> OpenPngReader(const char *path, FileFailure *failure, bool depth8)
{
    FILE *file = OpenForReading(path);
    if (!file) {
        FailInput(failure, std::string("cannot open: ") + strerror(errno));
        return nullptr;
    }
    return OpenPngReaderStream(file, failure, depth8);
}
