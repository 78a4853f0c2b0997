// PNG files written by the tool itself: the chunks around the image data are a few
// bytes each; the image data comes from PngDataEncoder (filters and deflate in bands, on
// several threads). The file and its buffer are one object (BufferedFile), so a write
// that fails half-way closes the file before its buffer goes; a full disk is told as the
// system's reason.
#include <zlib.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "tools/q32pcx/files/buffered_file.h"
#include "tools/q32pcx/formats/png/png_data.h"
#include "tools/q32pcx/formats/png/png_rules.h"
#include "tools/q32pcx/formats/png/png_stored_form.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Image data goes out in IDAT chunks of this size (the last one shorter).
constexpr size_t idatChunkBytes = 1 << 20;

void PutBig32(uint8_t *at, uint32_t value)
{
    at[0] = (uint8_t)(value >> 24);
    at[1] = (uint8_t)(value >> 16);
    at[2] = (uint8_t)(value >> 8);
    at[3] = (uint8_t)value;
}

class PngWriter : public RowWriter {
public:
    bool Create(FILE *file, const ImageInfo &info, int compression, FileFailure *failure);
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    bool WriteHeader(const ImageInfo &info);
    bool PutChunk(const char *type, const uint8_t *data, size_t length);
    bool PutData(const uint8_t *data, size_t length);
    bool Put(const void *data, size_t length);
    bool Failed();

    BufferedFile file_;
    int paletteDepth_ = 8;  // below 8: indices packed into the row
    int width_ = 0;
    std::vector<uint8_t> packed_;
    std::vector<uint8_t> idat_;
    std::unique_ptr<PngDataEncoder> data_;
    int systemError_ = 0;
};

bool PngWriter::Put(const void *data, size_t length)
{
    if (systemError_)
        return false;
    if (!WriteAll(data, length, file_.get())) {
        systemError_ = LastWriteErrorCode();
        return false;
    }
    return true;
}

bool PngWriter::PutChunk(const char *type, const uint8_t *data, size_t length)
{
    uint8_t head[8];
    PutBig32(head, (uint32_t)length);
    memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (length)
        crc = crc32(crc, data, (uInt)length);
    uint8_t tail[4];
    PutBig32(tail, (uint32_t)crc);
    return Put(head, 8) && (!length || Put(data, length)) && Put(tail, 4);
}

// The encoder's stream, gathered into chunks of idatChunkBytes.
bool PngWriter::PutData(const uint8_t *data, size_t length)
{
    while (length) {
        size_t take = std::min(length, idatChunkBytes - idat_.size());
        idat_.insert(idat_.end(), data, data + take);
        data += take;
        length -= take;
        if (idat_.size() == idatChunkBytes) {
            if (!PutChunk("IDAT", idat_.data(), idat_.size()))
                return false;
            idat_.clear();
        }
    }
    return true;
}

bool PngWriter::Failed()
{
    return FailWrite(&failure_, systemError_ ? systemError_ : EIO);
}

bool PngWriter::Create(FILE *file, const ImageInfo &info, int compression, FileFailure *failure)
{
    file_.Adopt(file);
    if (info.form == PixelForm::Rgb565)
        return FailOutput(failure, "PNG holds no 16-bit RGB rows");
    if (!PngSizeAllowed((uint64_t)info.width, (uint64_t)info.height, true, failure))
        return false;
    width_ = info.width;
    PngDataSettings settings;
    settings.level = compression;
    // Filters pay for grey and RGB (8 or 16 bits a sample); palette and 1-bit rows go as
    // they are (what libpng and Pillow do too). 16-bit rows are PNG's own byte order.
    settings.filter = info.form == PixelForm::Gray8 || info.form == PixelForm::Rgb24 ||
                      IsWideForm(info.form);
    settings.bpp = info.form == PixelForm::Rgb24 ? 3 : IsWideForm(info.form) ? (int)RowBytes(info.form, 1) : 1;
    settings.threads = PngDataThreads();
    size_t rowBytes = RowBytes(info);
    if (info.form == PixelForm::Indexed8) {
        paletteDepth_ = PngPaletteDepth(info.paletteCount);
        rowBytes = ((size_t)info.width * paletteDepth_ + 7) / 8;
        if (paletteDepth_ < 8)  // 8-bit indices go as they are
            packed_.resize(rowBytes);
    }
    idat_.reserve(idatChunkBytes);
    data_ = std::make_unique<PngDataEncoder>(
        rowBytes, settings, [this](const uint8_t *data, size_t length) { return PutData(data, length); });
    if (!WriteHeader(info)) {
        Failed();
        *failure = failure_;
        return false;
    }
    return true;
}

bool PngWriter::WriteHeader(const ImageInfo &info)
{
    PngStoredForm forms[pngStoredFormsMax];
    PngStoredForms(info, forms);  // the first is the one written; Rgb565 is refused in Create
    uint8_t colorType = (uint8_t)forms[0].colorType, depth = (uint8_t)forms[0].depth;
    uint8_t header[13] = {};
    PutBig32(header, (uint32_t)info.width);
    PutBig32(header + 4, (uint32_t)info.height);
    header[8] = depth;
    header[9] = colorType;  // then deflate, adaptive filters, no interlace: all 0
    if (!Put(pngSignature, sizeof pngSignature) || !PutChunk("IHDR", header, sizeof header))
        return false;
    if (colorType == 3) {
        int count = info.paletteCount < 1 ? 1 : info.paletteCount > 256 ? 256 : info.paletteCount;
        if (!PutChunk("PLTE", info.palette, 3 * (size_t)count))
            return false;
    }
    uint32_t xPerMetre = 0, yPerMetre = 0;
    if (PhysFromResolution(info, &xPerMetre, &yPerMetre)) {
        uint8_t phys[9];
        PutBig32(phys, xPerMetre);
        PutBig32(phys + 4, yPerMetre);
        phys[8] = 1;  // the metre
        if (!PutChunk("pHYs", phys, sizeof phys))
            return false;
    }
    return true;
}

bool PngWriter::WriteRow(const uint8_t *row)
{
    if (!packed_.empty()) {
        // Indices of paletteDepth_ bits, the first pixel in the high bits.
        uint8_t *out = packed_.data();
        const int top = 8 - paletteDepth_;
        unsigned byte = 0;
        int shift = top;
        for (int x = 0; x < width_; ++x) {
            byte |= (unsigned)row[x] << shift;
            shift -= paletteDepth_;
            if (shift < 0) {
                *out++ = (uint8_t)byte;
                byte = 0;
                shift = top;
            }
        }
        if (shift != top)
            *out = (uint8_t)byte;
        row = packed_.data();
    }
    return data_->AddRow(row) || Failed();
}

bool PngWriter::Finish()
{
    if (!data_->Finish() || (!idat_.empty() && !PutChunk("IDAT", idat_.data(), idat_.size())) ||
        !PutChunk("IEND", nullptr, 0))
        return Failed();
    data_.reset();
    if (!file_.Close()) {  // the last of the buffer goes out here
        return FailWrite(&failure_, LastWriteErrorCode());
    }
    return true;
}

}  // namespace

std::unique_ptr<RowWriter> CreatePngWriter(FILE *file, const ImageInfo &info, FileFailure *failure,
                                           int compression)
{
    auto writer = std::make_unique<PngWriter>();
    if (!writer->Create(file, info, compression, failure))
        return nullptr;
    return writer;
}
