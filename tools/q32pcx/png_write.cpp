// PNG files written through libpng's row interface, one row per call. The file and its
// buffer are one object (BufferedFile), so a write that fails half-way closes the file
// before its buffer goes; writes go through our own callback, so a full disk is told as
// the system's reason.
#ifdef Q32PCX_WITH_PNG

#include <cerrno>
#include <cstring>

#include "tools/q32pcx/buffered_file.h"
#include "tools/q32pcx/png_libpng.h"
#include "tools/q32pcx/png_rules.h"

namespace {

// Encodes image rows into a PNG file through libpng. Create takes over the file, refuses what
// cannot be written and sends everything that precedes the pixels. WriteRow then wants one call
// per image row, from the top, and Finish writes the closing chunk and closes the file. The libpng
// calls that write run inside PngGuarded. Their failures are noted in trouble_, which Failed turns
// into error_.
class PngWriter : public RowWriter {
public:
    ~PngWriter() override;
    bool Create(FILE *file, const ImageInfo &info, std::string *error);
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    static void WriteData(png_structp png, png_bytep data, size_t length);
    static void FlushData(png_structp) {}
    bool WriteHeader(const ImageInfo &info);
    bool Failed();

    BufferedFile file_;
    png_structp png_ = nullptr;
    png_infop pngInfo_ = nullptr;
    PngTrouble trouble_;
};

PngWriter::~PngWriter()
{
    // Runs before the members are destroyed, so file_ and trouble_, which libpng points to, still
    // exist. png_ is null when Create refused early.
    if (png_)
        png_destroy_write_struct(&png_, &pngInfo_);
}

void PngWriter::WriteData(png_structp png, png_bytep data, size_t length)
{
    auto *self = (PngWriter *)png_get_io_ptr(png);
    if (fwrite(data, 1, length, self->file_.get()) != length) {
        // Kept before anything else can change errno.
        self->trouble_.system = strerror(errno);
        // Does not return. A plain return would tell libpng that the bytes were written.
        png_error(png, "write error");
    }
}

// Returns false so that callers can end with "|| Failed()". The system's reason wins over libpng's
// text, which for a failed fwrite is just "write error".
bool PngWriter::Failed()
{
    error_ = trouble_.system.empty() ? "PNG write error: " + trouble_.libpng
                                     : "write error: " + trouble_.system;
    return false;
}

bool PngWriter::Create(FILE *file, const ImageInfo &info, std::string *error)
{
    // Taken over before the checks, so a refusal below leaves the file with this object.
    file_.Adopt(file);
    if (info.form == PixelForm::Rgb565) {
        *error = "PNG holds no 16-bit RGB rows";
        return false;
    }
    if (!PngSizeAllowed((uint64_t)info.width, (uint64_t)info.height, true, error))
        return false;
    // libpng keeps the address of trouble_, and later that of the writer, so the object must not
    // move after this.
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &trouble_, PngError, PngWarning);
    if (png_)
        pngInfo_ = png_create_info_struct(png_);
    if (!png_ || !pngInfo_) {
        *error = "out of memory";
        return false;
    }
    if (!WriteHeader(info)) {
        *error = error_;
        return false;
    }
    return true;
}

bool PngWriter::WriteHeader(const ImageInfo &info)
{
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    switch (info.form) {
    case PixelForm::Bilevel:
        colorType = PNG_COLOR_TYPE_GRAY;
        depth = 1;
        break;
    case PixelForm::Gray8:
        colorType = PNG_COLOR_TYPE_GRAY;
        break;
    case PixelForm::Indexed8:
        colorType = PNG_COLOR_TYPE_PALETTE;
        // The smallest depth that can index every entry: 4 entries take 2 bits, 5 take 4 and 17
        // take 8.
        depth = info.paletteCount <= 2    ? 1
                : info.paletteCount <= 4  ? 2
                : info.paletteCount <= 16 ? 4
                                          : 8;
        break;
    default:  // Rgb24 (Rgb565 refused in Create)
        break;
    }
    png_color entries[256];
    // Clamped to what PLTE and entries can hold: 0 becomes 1 and 300 becomes 256.
    int paletteCount = info.paletteCount < 1 ? 1 : info.paletteCount > 256 ? 256 : info.paletteCount;
    for (int i = 0; i < paletteCount; ++i)
        entries[i] = {info.palette[3 * i], info.palette[3 * i + 1], info.palette[3 * i + 2]};
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    bool phys = PhysFromResolution(info, &xPerMetre, &yPerMetre);
    auto write = [&] {
        png_set_write_fn(png_, this, &WriteData, &FlushData);
        png_set_user_limits(png_, pngMaxWidth, pngMaxHeight);
        // Level 6 with libpng's filter choice: what the common tools write, at a fair speed.
        png_set_compression_level(png_, 6);
        png_set_IHDR(png_, pngInfo_, (png_uint_32)info.width, (png_uint_32)info.height, depth,
                     colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_PLTE(png_, pngInfo_, entries, paletteCount);
        if (phys)
            png_set_pHYs(png_, pngInfo_, xPerMetre, yPerMetre, PNG_RESOLUTION_METER);
        png_write_info(png_, pngInfo_);
        // Indexed rows come as one byte per pixel, and libpng packs them: at depth 2, four bytes
        // become one. This must follow png_write_info, which resets the row depth. Bilevel rows
        // are already packed.
        if (colorType == PNG_COLOR_TYPE_PALETTE && depth < 8)
            png_set_packing(png_);
    };
    return PngGuarded(png_, write) || Failed();
}

bool PngWriter::WriteRow(const uint8_t *row)
{
    return PngGuarded(png_, [&] { png_write_row(png_, (png_const_bytep)row); }) || Failed();
}

bool PngWriter::Finish()
{
    if (!PngGuarded(png_, [this] { png_write_end(png_, nullptr); }))
        return Failed();
    if (!file_.Close()) {  // the last of the buffer goes out here
        error_ = std::string("write error: ") + strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

// Owns file from the call on, even when it returns null.
std::unique_ptr<RowWriter> CreatePngWriter(FILE *file, const ImageInfo &info, std::string *error)
{
    auto writer = std::make_unique<PngWriter>();
    if (!writer->Create(file, info, error))
        return nullptr;
    return writer;
}

#endif  // Q32PCX_WITH_PNG
