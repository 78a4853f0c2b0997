// PNG files read in the windows build through the platform's imaging component (WIC),
// with the same outcome as the libpng reader of the native build:
//  - the chunks before the image data are read by the tool itself (png_chunks.h): the
//    size is checked before the decoder sees the file, and tRNS, pHYs and the bit depth
//    are the file's own, not the decoder's rendering of them;
//  - palette images come as the decoder's indexed rows, unpacked here, so every index is
//    the file's (and checked against the palette); every other image goes through the
//    decoder's converter to 32-bit BGRA, the form every decoder can give, one row at a
//    time by CopyPixels;
//  - 16-bit images come as the decoder's own 16-bit rows (16bppGray, 48bppRGB,
//    64bppRGBA: exact, where its converter has no 16-bit target), put back in the file's
//    channels and kept (Gray16, Rgb48) or, with depth8, scaled as the libpng reader
//    scales them;
//  - the decoder holds the whole image once made (Wine's does, whatever the interlacing),
//    so it is made only at the first row, and only for images within a fixed cap.
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/q32pcx/files/buffered_file.h"
#include "tools/q32pcx/files/open_file.h"
#include "tools/q32pcx/formats/png/png_chunks.h"
#include "tools/q32pcx/formats/png/png_rules.h"
#include "tools/q32pcx/files/system_error.h"
#include "tools/q32pcx/image/tone_rows.h"
#include "tools/q32pcx/formats/png/wic.h"

namespace {

// Bits per pixel of the indexed forms the decoder may give a palette image; 0 otherwise.
int IndexedBits(const GUID &format)
{
    if (IsEqualGUID(format, GUID_WICPixelFormat1bppIndexed))
        return 1;
    if (IsEqualGUID(format, GUID_WICPixelFormat2bppIndexed))
        return 2;
    if (IsEqualGUID(format, GUID_WICPixelFormat4bppIndexed))
        return 4;
    if (IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed))
        return 8;
    return 0;
}

// Channels of the 16-bit forms the decoder gives (little-endian samples); 0 otherwise.
int WideChannels(const GUID &format)
{
    if (IsEqualGUID(format, GUID_WICPixelFormat16bppGray))
        return 1;
    if (IsEqualGUID(format, GUID_WICPixelFormat48bppRGB))
        return 3;
    if (IsEqualGUID(format, GUID_WICPixelFormat64bppRGBA))
        return 4;
    return 0;
}

class WicPngReader : public RowReader {
public:
    bool Open(const char *path, bool depth8, FileFailure *failure);
    bool ReadRow(uint8_t *row) override;

private:
    bool ReadHeader(FileFailure *failure);
    bool StartRows();
    bool Failed(const char *what, HRESULT result, int line);
    void FromBgra(uint8_t *row);
    bool FromWide(uint8_t *row);

    // In this order: the decoder lets go of the stream, and the stream of the file.
    BufferedFile file_;
    std::unique_ptr<FileStream> stream_;
    ComPtr<IWICBitmapDecoder> decoder_;
    ComPtr<IWICBitmapFrameDecode> frame_;
    ComPtr<IWICFormatConverter> converter_;
    IWICBitmapSource *source_ = nullptr;  // frame_ or converter_

    PngHeader header_;
    PngRowCheck check_{ImageInfo{}};
    bool alpha_ = false;
    bool depth8_ = false;
    bool wide_ = false;              // 16-bit samples, scaled to 8 bits with depth8_
    int fileChannels_ = 1;           // samples a pixel in the file (and in wideRow_)
    int wideChannels_ = 0;           // samples a pixel in the decoder's 16-bit rows
    std::vector<uint8_t> wideRow_;   // big-endian 16-bit samples in the file's channels
    std::vector<uint8_t> scaled_;    // the same at 8 bits
    bool started_ = false;
    int indexBits_ = 0;              // a palette image's rows: bits per index
    std::vector<uint8_t> pixels_;    // a row as the decoder gives it
    std::vector<uint8_t> withAlpha_; // grey + alpha or RGBA, for the opacity check
    int rowsRead_ = 0;
};

bool WicPngReader::Open(const char *path, bool depth8, FileFailure *failure)
{
    depth8_ = depth8;
    ForgetSystemError();
    file_.Adopt(OpenForReading(path));  // a spooled input stays removable on Ctrl-C
    if (!file_)
        return FailInput(failure, "cannot open: " + SystemErrorText(LastSystemErrorCode()));
    return ReadHeader(failure);
}

// The row form, palette, transparency and resolution from the file's own chunks, as
// the libpng reader chooses them.
bool WicPngReader::ReadHeader(FileFailure *failure)
{
    if (!ReadPngHeader(file_.get(), &header_, failure))
        return false;
    wide_ = header_.depth == 16;
    scaledFromWide_ = wide_ && depth8_;
    int colorType = header_.colorType;
    fileChannels_ = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    info_.width = (int)header_.width;
    info_.height = (int)header_.height;
    info_.form = PngRowForm(header_.colorType, header_.depth, &alpha_);
    if (info_.form == PixelForm::Indexed8) {
        info_.paletteCount = header_.paletteCount;
        memcpy(info_.palette, header_.palette, 3 * header_.paletteCount);
    }
    check_ = PngRowCheck(info_);
    if (header_.hasTrns && wide_) {
        unsigned key[3] = {header_.key[0], header_.key[1], header_.key[2]};
        check_.SetWideKey(key, fileChannels_);
    } else if (header_.hasTrns) {
        if (info_.form == PixelForm::Indexed8)
            check_.SetPaletteAlpha(header_.trnsAlpha, header_.trnsCount);
        else if (info_.form == PixelForm::Rgb24)
            check_.SetRgbKey(header_.key[0], header_.key[1], header_.key[2], header_.depth);
        else
            check_.SetGreyKey(header_.key[0], header_.depth);
    }
    if (header_.hasPhys)
        ResolutionFromPhys(header_.xPerUnit, header_.yPerUnit, header_.perMetre, &info_);
    // The interlaced cap as natively (rows as libpng would deliver them), then the
    // decoder's own whole image: the file's bits per pixel, or BGRA where a tRNS key or
    // an alpha channel may make it give colour and alpha.
    uint64_t width = header_.width;
    uint64_t deliveredRow = PngDeliveredRowBytes(info_, alpha_) * (wide_ ? 2 : 1);
    if (header_.interlaced && !PngInterlacedSizeAllowed(deliveredRow, header_.height, failure))
        return false;
    bool withAlpha = alpha_ || (header_.hasTrns && info_.form != PixelForm::Indexed8);
    if (wide_ && !depth8_)
        info_.form = WideFormOf(info_.form);  // check_ keeps the 8-bit form's channels
    uint64_t bits = withAlpha ? 4 * (uint64_t)header_.depth : (uint64_t)header_.depth * fileChannels_;
    return PngWholeImageAllowed((width * bits + 7) / 8, header_.height, failure);
}

bool WicPngReader::Failed(const char *what, HRESULT result, int line)
{
    if (stream_ && !stream_->failure().empty())
        return FailInput(&failure_, "read error: " + stream_->failure());
    FailInput(&failure_, "damaged PNG file: " + WicFailure(what, result));
    if (line > 0)
        failure_.message += " (line " + std::to_string(line) + ")";
    return false;
}

// The decoder, once a row is asked for: it decodes the whole image.
bool WicPngReader::StartRows()
{
    IWICImagingFactory *factory = WicFactory(&failure_);
    if (!factory)
        return false;
    stream_ = std::make_unique<FileStream>(file_.get());
    if (fseek(file_.get(), 0, SEEK_SET) != 0)
        return FailInput(&failure_, std::string("read error: ") + strerror(errno));
    HRESULT result = factory->CreateDecoderFromStream(stream_.get(), nullptr,
                                                      WICDecodeMetadataCacheOnDemand, decoder_.out());
    if (FAILED(result))
        return Failed("the platform's PNG decoder refuses it", result, 0);
    result = decoder_->GetFrame(0, frame_.out());
    if (FAILED(result))
        return Failed("the platform's PNG decoder cannot decode it", result, 0);
    UINT width = 0, height = 0;
    frame_->GetSize(&width, &height);
    if (width != header_.width || height != header_.height)
        return FailInput(&failure_, "damaged PNG file: the platform's decoder sees another size than IHDR gives");
    size_t rowBytes;
    if (wide_) {
        GUID format;
        frame_->GetPixelFormat(&format);
        wideChannels_ = WideChannels(format);
        // Grey + alpha needs the decoder's alpha channel: only its RGBA form has one.
        if (wideChannels_ == 0 || (fileChannels_ == 2 && wideChannels_ != 4) ||
            wideChannels_ < (fileChannels_ == 2 ? 4 : fileChannels_))
            return FailInput(&failure_, "the platform's PNG decoder gives the 16-bit image in a form the tool "
                                        "does not take");
        source_ = frame_.get();
        rowBytes = (size_t)width * 2 * wideChannels_;
        wideRow_.resize((size_t)width * 2 * fileChannels_);
        scaled_.resize((size_t)width * fileChannels_);
    } else if (info_.form == PixelForm::Indexed8) {
        GUID format;
        frame_->GetPixelFormat(&format);
        indexBits_ = IndexedBits(format);
        if (indexBits_ == 0)
            return FailInput(&failure_, "the platform's PNG decoder gives the palette image without its indices");
        source_ = frame_.get();
        rowBytes = ((size_t)width * indexBits_ + 7) / 8;
    } else {
        result = factory->CreateFormatConverter(converter_.out());
        if (SUCCEEDED(result))
            result = converter_->Initialize(frame_.get(), GUID_WICPixelFormat32bppBGRA,
                                            WICBitmapDitherTypeNone, nullptr, 0.0,
                                            WICBitmapPaletteTypeCustom);
        if (FAILED(result))
            return Failed("the platform's PNG decoder cannot give its rows as BGRA", result, 0);
        source_ = converter_.get();
        rowBytes = (size_t)width * 4;
    }
    pixels_.resize(rowBytes);
    if (alpha_ && !wide_)
        withAlpha_.resize((size_t)PngDeliveredRowBytes(info_, true));
    started_ = true;
    return true;
}

// A BGRA row in the reader's form; with an alpha channel into withAlpha_ first, in the
// layout the opacity check takes.
void WicPngReader::FromBgra(uint8_t *row)
{
    const uint8_t *p = pixels_.data();
    int width = info_.width;
    if (alpha_ && info_.form == PixelForm::Gray8) {
        for (int x = 0; x < width; ++x, p += 4) {
            withAlpha_[2 * x] = p[0];
            withAlpha_[2 * x + 1] = p[3];
        }
    } else if (alpha_) {
        for (int x = 0; x < width; ++x, p += 4) {
            uint8_t *q = withAlpha_.data() + 4 * x;
            q[0] = p[2], q[1] = p[1], q[2] = p[0], q[3] = p[3];
        }
    } else if (info_.form == PixelForm::Bilevel) {
        memset(row, 0, RowBytes(info_));
        for (int x = 0; x < width; ++x, p += 4)
            row[x >> 3] |= (uint8_t)((p[0] >> 7) << (7 - (x & 7)));
    } else if (info_.form == PixelForm::Gray8) {
        for (int x = 0; x < width; ++x, p += 4)
            row[x] = p[0];
    } else {
        for (int x = 0; x < width; ++x, p += 4)
            row[3 * x] = p[2], row[3 * x + 1] = p[1], row[3 * x + 2] = p[0];
    }
}

// A row of the decoder's 16-bit samples in the file's channels, big-endian as libpng
// gives them, checked against a 16-bit key, then kept, or scaled: into row, or into
// scaled_ for the opacity check of an alpha channel.
bool WicPngReader::FromWide(uint8_t *row)
{
    // Which of the decoder's channels each of the file's is: grey from the first
    // (the decoder repeats it as red, green and blue), alpha from the fourth.
    static const int pick[5][4] = {{0}, {0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
    const int *from = pick[fileChannels_];
    for (int x = 0; x < info_.width; ++x) {
        const uint8_t *p = pixels_.data() + (size_t)x * 2 * wideChannels_;
        uint8_t *q = wideRow_.data() + (size_t)x * 2 * fileChannels_;
        for (int c = 0; c < fileChannels_; ++c) {
            q[2 * c] = p[2 * from[c] + 1];
            q[2 * c + 1] = p[2 * from[c]];
        }
    }
    size_t samples = scaled_.size();
    if (!check_.WideKeyFree(wideRow_.data(), samples, rowsRead_, &failure_))
        return false;
    if (!depth8_) {
        if (alpha_)
            return check_.StripWideAlpha(wideRow_.data(), row, rowsRead_, &failure_);
        memcpy(row, wideRow_.data(), wideRow_.size());
        return true;
    }
    Samples16To8(wideRow_.data(), scaled_.data(), samples);
    if (alpha_)
        return check_.StripAlpha(scaled_.data(), row, rowsRead_, &failure_);
    memcpy(row, scaled_.data(), samples);
    return check_.Check(row, rowsRead_, &failure_);
}

bool WicPngReader::ReadRow(uint8_t *row)
{
    if (rowsRead_ >= info_.height)
        return FailInput(&failure_, "no more lines");
    if (!started_ && !StartRows())
        return false;
    WICRect rect = {0, rowsRead_, info_.width, 1};
    HRESULT result = source_->CopyPixels(&rect, (UINT)pixels_.size(), (UINT)pixels_.size(), pixels_.data());
    if (FAILED(result))
        return Failed("the platform's PNG decoder cannot give the row", result, rowsRead_ + 1);
    bool fine;
    if (wide_) {
        fine = FromWide(row);
    } else if (info_.form == PixelForm::Indexed8) {
        int bits = indexBits_, perByte = 8 / bits, mask = (1 << bits) - 1;
        for (int x = 0; x < info_.width; ++x) {
            int shift = 8 - bits - (x % perByte) * bits;
            row[x] = (uint8_t)((pixels_[x / perByte] >> shift) & mask);
        }
        fine = check_.Check(row, rowsRead_, &failure_);
    } else {
        FromBgra(row);
        fine = alpha_ ? check_.StripAlpha(withAlpha_.data(), row, rowsRead_, &failure_)
                      : check_.Check(row, rowsRead_, &failure_);
    }
    if (!fine)
        return false;
    ++rowsRead_;
    return true;
}

}  // namespace

std::unique_ptr<RowReader> OpenPngReader(const char *path, FileFailure *failure, bool depth8)
{
    auto reader = std::make_unique<WicPngReader>();
    if (!reader->Open(path, depth8, failure))
        return nullptr;
    return reader;
}
