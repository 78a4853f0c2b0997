// PNG files through libpng's row interface: one row read or written per call, so that
// memory does not grow with the height (an interlaced file is the exception: its rows
// arrive in seven passes, so it is read whole first).
#ifdef Q32PCX_WITH_PNG

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/q32pcx/image_io.h"

namespace {

// Closes the file on every early return; unique_ptr does not call it for a null pointer, so a
// failed fopen needs no special case.
struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// libpng reports through these; the text is kept for the error() of the reader or writer.
void PngError(png_structp png, png_const_charp message)
{
    // The error pointer is the pngError_ address given when the struct was created. libpng does
    // not allow this handler to return, so it jumps to the latest setjmp; each method that calls
    // into libpng for data therefore sets its own, as a jump into a function that has returned is
    // undefined.
    auto *text = (std::string *)png_get_error_ptr(png);
    *text = message;
    png_longjmp(png, 1);
}

// Warnings are dropped, so a file that libpng only warns about is still converted.
void PngWarning(png_structp, png_const_charp)
{
}

// ---- reading -------------------------------------------------------------------------------

// What the file's transparency allows: nothing to check, an alpha channel to drop, a
// per-index alpha table, or one transparent grey or RGB value.
enum class Transparency { None, AlphaChannel, PaletteAlpha, KeyColor };

// Open must succeed before ReadRow, which then gives the rows from the top, one per call. ReadInfo
// fixes the row form and the kind of transparency once, and CheckOpaque applies them to each row.
class PngReader : public RowReader {
public:
    ~PngReader() override;
    bool Open(const char *path, std::string *error);
    bool ReadRow(uint8_t *row) override;

private:
    bool ReadInfo();
    bool ReadWhole();
    bool CheckOpaque(const uint8_t *pixels, uint8_t *row);

    FilePtr file_;
    std::vector<char> buffer_;
    png_structp png_ = nullptr;
    png_infop pngInfo_ = nullptr;
    std::string pngError_;
    Transparency transparency_ = Transparency::None;
    // Filled only for a palette image with a tRNS chunk, and read only in the PaletteAlpha case.
    uint8_t indexOpaque_[256];  // PaletteAlpha: 1 for an opaque index
    uint8_t key_[3] = {};       // KeyColor: the transparent value, in row form
    size_t pngRowBytes_ = 0;
    std::vector<uint8_t> pngRow_;   // a row as libpng gives it, when it differs from ours
    // Stays empty until the first ReadRow, which takes emptiness as the sign that the image has
    // yet to be read.
    std::vector<uint8_t> whole_;    // an interlaced image
    bool interlaced_ = false;
    // Index of the next row, from 0; messages add 1 to it.
    int rowsRead_ = 0;
};

PngReader::~PngReader()
{
    // Frees the info struct as well, and runs while file_ is still open, since members are
    // destroyed after this body.
    if (png_)
        png_destroy_read_struct(&png_, &pngInfo_, nullptr);
}

bool PngReader::Open(const char *path, std::string *error)
{
    file_.reset(fopen(path, "rb"));
    if (!file_) {
        *error = std::string("cannot open: ") + strerror(errno);
        return false;
    }
    buffer_.resize(imageFileBufferBytes);
    // Must come before the first read of the stream; buffer_ must not be resized afterwards,
    // because the stream keeps its address.
    setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
    uint8_t signature[8];
    // An empty or short file fails here too. These 8 bytes are now consumed, which ReadInfo has to
    // tell libpng.
    if (fread(signature, 1, 8, file_.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        *error = "not a PNG file";
        return false;
    }
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError_, PngError, PngWarning);
    if (png_)
        pngInfo_ = png_create_info_struct(png_);
    if (!png_ || !pngInfo_) {
        *error = "out of memory";
        return false;
    }
    if (!ReadInfo()) {
        *error = error_;
        return false;
    }
    return true;
}

// Chooses our row form from the file's colour type and sets libpng up to deliver it.
bool PngReader::ReadInfo()
{
    // Returns 0 at first; an error in any libpng call below comes back here with a nonzero value
    // and the text in pngError_.
    if (setjmp(png_jmpbuf(png_))) {
        error_ = "damaged PNG file: " + pngError_;
        return false;
    }
    png_init_io(png_, file_.get());
    png_set_sig_bytes(png_, 8);
    png_read_info(png_, pngInfo_);
    png_uint_32 width, height;
    int depth, colorType, interlace;
    png_get_IHDR(png_, pngInfo_, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    // Both sizes are kept as int, so anything above its maximum is refused before the casts.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
        error_ = "the PNG image is too large";
        return false;
    }
    if (depth == 16) {
        error_ = "PNG files with 16-bit samples are not supported (convert them to 8 bits first)";
        return false;
    }
    info_.width = (int)width;
    info_.height = (int)height;
    bool hasTrns = png_get_valid(png_, pngInfo_, PNG_INFO_tRNS) != 0;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
        // One-bit grey stays packed, eight pixels to a byte; 2 and 4 bits are widened to a full
        // byte and scaled, so a 4-bit 9 becomes 9 * 17 = 153.
        if (depth == 1) {
            info_.form = PixelForm::Bilevel;
        } else {
            info_.form = PixelForm::Gray8;
            if (depth < 8)
                png_set_expand_gray_1_2_4_to_8(png_);
        }
        break;
    case PNG_COLOR_TYPE_PALETTE: {
        info_.form = PixelForm::Indexed8;
        // Spreads packed indexes to one per byte without scaling them, as a scaled index would
        // point at the wrong palette entry.
        if (depth < 8)
            png_set_packing(png_);
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png_, pngInfo_, &entries, &count);
        info_.paletteCount = count > 256 ? 256 : count;
        for (int i = 0; i < info_.paletteCount; ++i) {
            info_.palette[3 * i] = entries[i].red;
            info_.palette[3 * i + 1] = entries[i].green;
            info_.palette[3 * i + 2] = entries[i].blue;
        }
        break;
    }
    case PNG_COLOR_TYPE_RGB:
        info_.form = PixelForm::Rgb24;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // The form leaves the alpha out, though libpng delivers two bytes per pixel here (four for
        // RGB with alpha); CheckOpaque closes that gap.
        info_.form = PixelForm::Gray8;
        transparency_ = Transparency::AlphaChannel;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        info_.form = PixelForm::Rgb24;
        transparency_ = Transparency::AlphaChannel;
        break;
    default:
        error_ = "unknown PNG colour type";
        return false;
    }
    if (hasTrns && transparency_ == Transparency::None) {
        png_bytep alphas = nullptr;
        int alphaCount = 0;
        png_color_16p color = nullptr;
        png_get_tRNS(png_, pngInfo_, &alphas, &alphaCount, &color);
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            // tRNS may be shorter than the palette, and entries beyond it are opaque, hence the
            // default of 1. PaletteAlpha is set only when some entry is below 255, so a table of
            // nothing but 255 costs no check per row.
            memset(indexOpaque_, 1, sizeof indexOpaque_);
            for (int i = 0; i < alphaCount && i < 256; ++i)
                if (alphas[i] != 255) {
                    indexOpaque_[i] = 0;
                    transparency_ = Transparency::PaletteAlpha;
                }
        } else if (color) {
            transparency_ = Transparency::KeyColor;
            if (colorType == PNG_COLOR_TYPE_RGB) {
                key_[0] = (uint8_t)color->red;
                key_[1] = (uint8_t)color->green;
                key_[2] = (uint8_t)color->blue;
            } else if (depth == 1) {
                key_[0] = (uint8_t)(color->gray & 1);
            } else {  // the key is given at the file's depth; rows arrive widened to 8 bits
                // The factor repeats libpng's widening, so that key and pixels compare equal: at
                // depth 2 a key of 2 becomes 2 * 85 = 170; at depth 8 the factor is 1.
                key_[0] = (uint8_t)((color->gray & ((1 << depth) - 1)) * (255 / ((1 << depth) - 1)));
            }
        }
    }
    if (png_get_valid(png_, pngInfo_, PNG_INFO_pHYs)) {
        png_uint_32 xPerMetre, yPerMetre;
        int unit;
        png_get_pHYs(png_, pngInfo_, &xPerMetre, &yPerMetre, &unit);
        // dots per inch × 10000 = dots per metre × 0.0254 × 10000
        if (unit == PNG_RESOLUTION_METER && xPerMetre > 0 && yPerMetre > 0 &&
            xPerMetre <= 0x7FFFFFFF / 254 && yPerMetre <= 0x7FFFFFFF / 254) {
            // 2835 dots per metre become 720090, or 72.009 dots per inch. The limits above keep
            // the product within int; a zero, larger or unitless value leaves the resolution as it
            // was.
            info_.xResolution = (int)(xPerMetre * 254);
            info_.yResolution = (int)(yPerMetre * 254);
        }
    }
    interlaced_ = interlace != PNG_INTERLACE_NONE;
    if (interlaced_)
        png_set_interlace_handling(png_);
    // Must follow all the png_set calls: it applies them, and only then does png_get_rowbytes give
    // the size of the rows as delivered.
    png_read_update_info(png_, pngInfo_);
    pngRowBytes_ = png_get_rowbytes(png_, pngInfo_);
    if (transparency_ == Transparency::AlphaChannel)
        pngRow_.resize(pngRowBytes_);
    return true;
}

bool PngReader::ReadWhole()
{
    // Tested by division, since the product itself could wrap and make whole_ too small for the
    // row pointers.
    if ((size_t)info_.height > SIZE_MAX / pngRowBytes_) {
        error_ = "the interlaced PNG image is too large to read";
        return false;
    }
    // Declared before setjmp, so a jump does not skip its destructor and the return after an error
    // frees it normally.
    std::vector<png_bytep> rows(info_.height);
    whole_.resize(pngRowBytes_ * info_.height);
    for (int y = 0; y < info_.height; ++y)
        rows[y] = whole_.data() + pngRowBytes_ * y;
    png_bytepp rowPointers = rows.data();
    if (setjmp(png_jmpbuf(png_))) {
        error_ = "damaged PNG file: " + pngError_;
        return false;
    }
    png_read_image(png_, rowPointers);
    return true;
}

// Takes the colour out of a row with alpha, or checks a keyed row, and refuses any pixel
// that is not fully opaque: a PCX file has no transparency to keep it in.
bool PngReader::CheckOpaque(const uint8_t *pixels, uint8_t *row)
{
    // row is both input and output: with an alpha channel it receives the colour from pixels,
    // otherwise it already holds the finished row and is only examined.
    int width = info_.width;
    bool opaque = true;
    switch (transparency_) {
    case Transparency::None:
        break;
    case Transparency::AlphaChannel:
        if (info_.form == PixelForm::Gray8) {
            // The AND of all alphas stays 255 only if each one is 255; a single 254 clears a bit
            // for good. The loop has no early exit because it also copies the colour.
            unsigned all = 255;
            for (int x = 0; x < width; ++x) {
                row[x] = pixels[2 * x];
                all &= pixels[2 * x + 1];
            }
            opaque = all == 255;
        } else {
            unsigned all = 255;
            for (int x = 0; x < width; ++x) {
                row[3 * x] = pixels[4 * x];
                row[3 * x + 1] = pixels[4 * x + 1];
                row[3 * x + 2] = pixels[4 * x + 2];
                all &= pixels[4 * x + 3];
            }
            opaque = all == 255;
        }
        break;
    case Transparency::PaletteAlpha: {
        unsigned all = 1;
        for (int x = 0; x < width; ++x)
            all &= indexOpaque_[row[x]];
        opaque = all != 0;
        break;
    }
    case Transparency::KeyColor:
        if (info_.form == PixelForm::Bilevel) {
            // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted down by 5.
            // Padding bits after the last pixel are not looked at.
            for (int x = 0; x < width && opaque; ++x)
                opaque = ((row[x >> 3] >> (7 - (x & 7))) & 1) != key_[0];
        } else if (info_.form == PixelForm::Gray8) {
            opaque = memchr(row, key_[0], width) == nullptr;
        } else {
            // A pixel is transparent only when all three samples equal the key; one that differs
            // is enough to pass.
            for (int x = 0; x < width && opaque; ++x)
                opaque = row[3 * x] != key_[0] || row[3 * x + 1] != key_[1] ||
                         row[3 * x + 2] != key_[2];
        }
        break;
    }
    if (!opaque) {
        char text[160];
        snprintf(text, sizeof text,
                 "the PNG image has transparent pixels (line %d); PCX cannot hold transparency, "
                 "so the conversion is refused",
                 rowsRead_ + 1);
        error_ = text;
    }
    return opaque;
}

// row must hold a whole row in the form set by ReadInfo: width bytes for grey or indexed, three
// times that for RGB, one bit per pixel rounded up to bytes for bilevel. After a failure its
// contents are not to be used.
bool PngReader::ReadRow(uint8_t *row)
{
    if (rowsRead_ >= info_.height) {
        error_ = "no more lines";
        return false;
    }
    uint8_t *target = transparency_ == Transparency::AlphaChannel ? pngRow_.data() : row;
    if (interlaced_) {
        if (whole_.empty() && !ReadWhole())
            return false;
        // With alpha, target moves to the stored row, and CheckOpaque strips it straight into the
        // caller's; pngRow_ serves only files that are not interlaced.
        if (target == row) {
            memcpy(row, whole_.data() + pngRowBytes_ * rowsRead_, pngRowBytes_);
        } else {
            target = whole_.data() + pngRowBytes_ * rowsRead_;
        }
    } else {
        // Set again on each call, because the frame of the previous setjmp is gone.
        if (setjmp(png_jmpbuf(png_))) {
            char text[64];
            snprintf(text, sizeof text, " (line %d)", rowsRead_ + 1);
            error_ = "damaged PNG file: " + pngError_ + text;
            return false;
        }
        png_read_row(png_, target, nullptr);
    }
    if (!CheckOpaque(target, row))
        return false;
    // Counted only after the check, so a refused row is still the current one in the message.
    ++rowsRead_;
    return true;
}

// ---- writing -------------------------------------------------------------------------------

class PngWriter : public RowWriter {
public:
    ~PngWriter() override;
    bool Create(const char *path, const ImageInfo &info, std::string *error);
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    bool WriteInfo(const ImageInfo &info);
    bool WriteHeader(const ImageInfo &info);

    int colorType_ = 0;
    int depth_ = 8;
    // Filled by WriteInfo before WriteHeader passes it on; only the first paletteCount_ entries
    // are set.
    png_color entries_[256];
    int paletteCount_ = 1;
    FilePtr file_;
    std::vector<char> buffer_;
    png_structp png_ = nullptr;
    png_infop pngInfo_ = nullptr;
    std::string pngError_;
};

PngWriter::~PngWriter()
{
    // Without Finish, this and FileCloser still release everything, but no end chunk is written.
    if (png_)
        png_destroy_write_struct(&png_, &pngInfo_);
}

// Opening with "wb" empties an existing file at once, before info is examined. After success come
// the rows from the top, then Finish.
bool PngWriter::Create(const char *path, const ImageInfo &info, std::string *error)
{
    file_.reset(fopen(path, "wb"));
    if (!file_) {
        *error = std::string("cannot create: ") + strerror(errno);
        return false;
    }
    buffer_.resize(imageFileBufferBytes);
    setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError_, PngError, PngWarning);
    if (png_)
        pngInfo_ = png_create_info_struct(png_);
    if (!png_ || !pngInfo_) {
        *error = "out of memory";
        return false;
    }
    if (!WriteInfo(info)) {
        *error = error_;
        return false;
    }
    return true;
}

bool PngWriter::WriteInfo(const ImageInfo &info)
{
    colorType_ = PNG_COLOR_TYPE_RGB;
    depth_ = 8;
    switch (info.form) {
    case PixelForm::Bilevel:
        colorType_ = PNG_COLOR_TYPE_GRAY;
        depth_ = 1;
        break;
    case PixelForm::Gray8:
        colorType_ = PNG_COLOR_TYPE_GRAY;
        break;
    case PixelForm::Indexed8:
        colorType_ = PNG_COLOR_TYPE_PALETTE;
        // The smallest PNG depth that holds every index: 5 colours need 4 bits, 17 need 8. Indexes
        // in the rows must stay below the palette count.
        depth_ = info.paletteCount <= 2    ? 1
                 : info.paletteCount <= 4  ? 2
                 : info.paletteCount <= 16 ? 4
                                           : 8;
        break;
    case PixelForm::Rgb24:
        break;
    case PixelForm::Rgb565:
        error_ = "PNG holds no 16-bit RGB rows";
        return false;
    }
    // Kept within 1 to 256, as a PNG palette can be neither empty nor larger. This runs for every
    // form, but only palette images use the result.
    paletteCount_ = info.paletteCount < 1 ? 1 : info.paletteCount > 256 ? 256 : info.paletteCount;
    for (int i = 0; i < paletteCount_; ++i) {
        entries_[i].red = info.palette[3 * i];
        entries_[i].green = info.palette[3 * i + 1];
        entries_[i].blue = info.palette[3 * i + 2];
    }
    return WriteHeader(info);
}

bool PngWriter::WriteHeader(const ImageInfo &info)
{
    if (setjmp(png_jmpbuf(png_))) {
        error_ = "PNG write error: " + pngError_;
        return false;
    }
    png_init_io(png_, file_.get());
    // Level 6 with libpng's filter choice: what the common tools write, at a fair speed.
    png_set_compression_level(png_, 6);
    png_set_IHDR(png_, pngInfo_, (png_uint_32)info.width, (png_uint_32)info.height, depth_,
                 colorType_, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colorType_ == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png_, pngInfo_, entries_, paletteCount_);
    // The reverse of the reader's step, where adding 127, half of 254, rounds to nearest: 720000
    // gives 2835. The chunk is left out unless both values are positive.
    if (info.xResolution > 0 && info.yResolution > 0)
        png_set_pHYs(png_, pngInfo_, (png_uint_32)((info.xResolution + 127) / 254),
                     (png_uint_32)((info.yResolution + 127) / 254), PNG_RESOLUTION_METER);
    png_write_info(png_, pngInfo_);
    // Rows arrive with one index per byte, and libpng packs them to depth_. This has to follow
    // png_write_info, which resets the row depth to the file's. Bilevel rows are already packed
    // and must not get it.
    if (colorType_ == PNG_COLOR_TYPE_PALETTE && depth_ < 8)
        png_set_packing(png_);
    return true;
}

bool PngWriter::WriteRow(const uint8_t *row)
{
    if (setjmp(png_jmpbuf(png_))) {
        error_ = "PNG write error: " + pngError_;
        return false;
    }
    // libpng and the stream both buffer, so a full disk may show only in a later row or in Finish.
    png_write_row(png_, (png_const_bytep)row);
    return true;
}

// Call once, after all the rows: it gives up file_, so nothing can be written afterwards.
bool PngWriter::Finish()
{
    if (setjmp(png_jmpbuf(png_))) {
        error_ = "PNG write error: " + pngError_;
        return false;
    }
    png_write_end(png_, nullptr);
    // Buffered bytes may fail only now, and ferror also catches an earlier failure of the stream.
    bool ok = fflush(file_.get()) == 0 && !ferror(file_.get());
    // Closes even if the flush failed; release keeps FileCloser from closing the file a second
    // time.
    if (fclose(file_.release()) != 0)
        ok = false;
    if (!ok)
        error_ = std::string("write error: ") + strerror(errno);
    return ok;
}

}  // namespace

std::unique_ptr<RowReader> OpenPngReader(const char *path, std::string *error)
{
    // On failure the reader is destroyed on return, which frees the file and the libpng structs;
    // Open has already copied the message to *error.
    auto reader = std::make_unique<PngReader>();
    if (!reader->Open(path, error))
        return nullptr;
    return reader;
}

std::unique_ptr<RowWriter> CreatePngWriter(const char *path, const ImageInfo &info,
                                           std::string *error)
{
    // Likewise for the writer, though a file it had already created stays on disk.
    auto writer = std::make_unique<PngWriter>();
    if (!writer->Create(path, info, error))
        return nullptr;
    return writer;
}

#endif  // Q32PCX_WITH_PNG
