// PNG files written in the windows build through the platform's imaging component (WIC),
// one row per WritePixels, in the forms the libpng writer of the native build writes:
// 1-bit grey, 8-bit grey, a palette of 1, 2, 4 or 8 bits (the fewest that hold its
// entries), 8-bit RGB, 16-bit grey and RGB, and pHYs when the image has a resolution. An encoder that does
// not take a form is given the next of PngStoredForms (the same pixels, more room), and
// the tool says so. The encoder writes into the tool's own file through FileStream, so
// a failed write tells the system's reason and the file is closed before its buffer goes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/q32pcx/files/buffered_file.h"
#include "tools/q32pcx/formats/png/png_rules.h"
#include "tools/q32pcx/formats/png/png_stored_form.h"
#include "tools/q32pcx/files/system_error.h"
#include "tools/q32pcx/formats/png/wic.h"

namespace {

class WicPngWriter : public RowWriter {
public:
    bool Create(FILE *file, const ImageInfo &info, FileFailure *failure);
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    bool Start(const ImageInfo &info);
    bool ChooseForm(const ImageInfo &info);
    bool Failed(const char *what, HRESULT result);

    // In this order: the encoder lets go of the stream, and the stream of the file.
    BufferedFile file_;
    std::unique_ptr<FileStream> stream_;
    ComPtr<IWICBitmapEncoder> encoder_;
    ComPtr<IWICBitmapFrameEncode> frame_;
    ComPtr<IPropertyBag2> options_;

    ImageInfo info_;
    PngStoredForm stored_ = {2, 8};
    bool platformOrder_ = true;  // PngStoreRow's: 16-bit samples little-endian
    std::vector<uint8_t> out_;   // a row in the encoder's form
};

// Whether the platform's encoder takes 16-bit samples in PNG's own order (big-endian)
// rather than in its pixel formats' (little-endian, as its decoder gives them): Wine 8's
// takes them as they come, and so would write them swapped. Told once a process by a 1 × 1
// image of 16-bit grey encoded in memory and decoded again (the decoder's little-endian
// rows are what the reader takes, and the tests check it on files made elsewhere).
bool EncoderTakesBigEndian(IWICImagingFactory *factory)
{
    static int answer = -1;
    if (answer >= 0)
        return answer == 1;
    answer = 0;
    ComPtr<IStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    GUID format = GUID_WICPixelFormat16bppGray;
    BYTE sample[2] = {0x02, 0x01};  // 0x0102, little-endian
    HRESULT result = CreateStreamOnHGlobal(nullptr, TRUE, stream.out());
    if (SUCCEEDED(result))
        result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out());
    if (SUCCEEDED(result))
        result = encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(result))
        result = encoder->CreateNewFrame(frame.out(), options.out());
    if (SUCCEEDED(result))
        result = frame->Initialize(options.get());
    if (SUCCEEDED(result))
        result = frame->SetSize(1, 1);
    if (SUCCEEDED(result))
        result = frame->SetPixelFormat(&format);
    if (SUCCEEDED(result) && IsEqualGUID(format, GUID_WICPixelFormat16bppGray))
        result = frame->WritePixels(1, 2, 2, sample);
    else
        result = E_FAIL;
    if (SUCCEEDED(result))
        result = frame->Commit();
    if (SUCCEEDED(result))
        result = encoder->Commit();
    LARGE_INTEGER start = {};
    if (SUCCEEDED(result))
        result = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> decoded;
    if (SUCCEEDED(result))
        result = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                  decoder.out());
    if (SUCCEEDED(result))
        result = decoder->GetFrame(0, decoded.out());
    BYTE back[2] = {};
    if (SUCCEEDED(result))
        result = decoded->GetPixelFormat(&format);
    if (SUCCEEDED(result) && IsEqualGUID(format, GUID_WICPixelFormat16bppGray))
        result = decoded->CopyPixels(nullptr, 2, 2, back);
    if (SUCCEEDED(result) && back[0] == 0x01 && back[1] == 0x02)
        answer = 1;
    return answer == 1;
}

// The encoder's pixel format for a stored form.
GUID WicFormat(PngStoredForm form)
{
    if (form.depth == 16)
        return form.colorType == 0   ? GUID_WICPixelFormat16bppGray
               : form.colorType == 6 ? GUID_WICPixelFormat64bppRGBA
                                     : GUID_WICPixelFormat48bppRGB;
    switch (form.colorType) {
    case 0:
        return form.depth == 1 ? GUID_WICPixelFormatBlackWhite : GUID_WICPixelFormat8bppGray;
    case 3:
        return form.depth == 1   ? GUID_WICPixelFormat1bppIndexed
               : form.depth == 2 ? GUID_WICPixelFormat2bppIndexed
               : form.depth == 4 ? GUID_WICPixelFormat4bppIndexed
                                 : GUID_WICPixelFormat8bppIndexed;
    case 6:
        return GUID_WICPixelFormat32bppBGRA;
    default:
        return GUID_WICPixelFormat24bppBGR;
    }
}

const char *StoredFormName(PngStoredForm form)
{
    if (form.depth == 16)
        return form.colorType == 0   ? "16-bit grey"
               : form.colorType == 6 ? "16-bit RGB with an opaque alpha channel"
                                     : "16-bit RGB";
    switch (form.colorType) {
    case 0:
        return form.depth == 1 ? "1-bit grey" : "8-bit grey";
    case 3:
        return form.depth == 1   ? "1-bit palette"
               : form.depth == 2 ? "2-bit palette"
               : form.depth == 4 ? "4-bit palette"
                                 : "8-bit palette";
    case 6:
        return "RGB with an opaque alpha channel";
    default:
        return "RGB";
    }
}

bool WicPngWriter::Failed(const char *what, HRESULT result)
{
    FailOutput(&failure_, stream_ && !stream_->failure().empty()
                              ? "write error: " + stream_->failure()
                              : "PNG write error: " + WicFailure(what, result));
    failure_.diskFull = stream_ && stream_->diskFull();
    return false;
}

bool WicPngWriter::Create(FILE *file, const ImageInfo &info, FileFailure *failure)
{
    file_.Adopt(file);
    if (info.form == PixelForm::Rgb565)
        return FailOutput(failure, "PNG holds no 16-bit RGB rows");
    if (!PngSizeAllowed((uint64_t)info.width, (uint64_t)info.height, true, failure))
        return false;
    if (!Start(info)) {
        *failure = failure_;
        return false;
    }
    return true;
}

bool WicPngWriter::Start(const ImageInfo &info)
{
    FileFailure none;
    IWICImagingFactory *factory = WicFactory(&none);
    if (!factory)
        return FailOutput(&failure_, none.message);
    stream_ = std::make_unique<FileStream>(file_.get());
    info_ = info;
    HRESULT result = factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder_.out());
    if (SUCCEEDED(result))
        result = encoder_->Initialize(stream_.get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(result))
        result = encoder_->CreateNewFrame(frame_.out(), options_.out());
    if (SUCCEEDED(result))
        result = frame_->Initialize(options_.get());
    if (SUCCEEDED(result))
        result = frame_->SetSize((UINT)info.width, (UINT)info.height);
    uint32_t xPerMetre, yPerMetre;
    if (SUCCEEDED(result) && PhysFromResolution(info, &xPerMetre, &yPerMetre))
        result = frame_->SetResolution(xPerMetre * 0.0254, yPerMetre * 0.0254);
    if (FAILED(result))
        return Failed("the platform's PNG encoder cannot start the file", result);
    if (!ChooseForm(info))
        return false;
    platformOrder_ = !IsWideForm(info.form) || !EncoderTakesBigEndian(factory);
    out_.resize((size_t)PngStoredRowBytes(stored_, (uint64_t)info.width));  // ≤ 4 MB (pngMaxWidth)
    if (stored_.colorType != 3)
        return true;
    int paletteCount = info.paletteCount < 1 ? 1 : info.paletteCount > 256 ? 256 : info.paletteCount;
    WICColor colours[256];
    for (int i = 0; i < paletteCount; ++i)
        colours[i] = 0xFF000000u | (WICColor)info.palette[3 * i] << 16 |
                     (WICColor)info.palette[3 * i + 1] << 8 | info.palette[3 * i + 2];
    ComPtr<IWICPalette> palette;
    result = factory->CreatePalette(palette.out());
    if (SUCCEEDED(result))
        result = palette->InitializeCustom(colours, (UINT)paletteCount);
    if (SUCCEEDED(result))
        result = frame_->SetPalette(palette.get());
    if (FAILED(result))
        return Failed("the platform's PNG encoder takes no palette", result);
    return true;
}

// The first of the stored forms that the encoder takes as it is (it answers another
// format for one it does not write); a form other than the first is told on stderr.
bool WicPngWriter::ChooseForm(const ImageInfo &info)
{
    PngStoredForm forms[pngStoredFormsMax];
    int count = PngStoredForms(info, forms);
    HRESULT result = E_FAIL;
    for (int i = 0; i < count; ++i) {
        GUID wanted = WicFormat(forms[i]), given = wanted;
        result = frame_->SetPixelFormat(&given);
        if (SUCCEEDED(result) && IsEqualGUID(given, wanted)) {
            stored_ = forms[i];
            if (i > 0)
                std::fprintf(stderr,
                             "q32pcx: note: the platform's PNG encoder does not write a %s; "
                             "written as %s, the same pixels\n",
                             StoredFormName(forms[0]), StoredFormName(stored_));
            return true;
        }
    }
    return Failed("the platform's PNG encoder writes none of the forms that hold the image", result);
}

bool WicPngWriter::WriteRow(const uint8_t *row)
{
    PngStoreRow(info_, stored_, platformOrder_, row, out_.data());
    UINT bytes = (UINT)out_.size();
    HRESULT result = frame_->WritePixels(1, bytes, bytes, out_.data());
    return SUCCEEDED(result) || Failed("the platform's PNG encoder cannot write a row", result);
}

bool WicPngWriter::Finish()
{
    HRESULT result = frame_->Commit();
    if (SUCCEEDED(result))
        result = encoder_->Commit();
    if (FAILED(result))
        return Failed("the platform's PNG encoder cannot complete the file", result);
    frame_.Reset();
    options_.Reset();
    encoder_.Reset();
    // An encoder may carry on past a write that failed (Wine's does): the stream kept it.
    if (!stream_->failure().empty())
        return Failed("the platform's PNG encoder could not write the file", result);
    // The last of the buffer goes out here, flushed apart: Wine's fclose says nothing of
    // a flush that fails inside it.
    ForgetSystemError();
    bool written = fflush(file_.get()) == 0;
    int code = written ? 0 : LastWriteErrorCode();
    if (!file_.Close() && written) {
        written = false;
        code = LastWriteErrorCode();
    }
    if (!written)
        FailWrite(&failure_, code);
    return written;
}

}  // namespace

// The platform's encoder has no compression level to set: it chooses its own.
std::unique_ptr<RowWriter> CreatePngWriter(FILE *file, const ImageInfo &info, FileFailure *failure,
                                           int /*compression*/)
{
    auto writer = std::make_unique<WicPngWriter>();
    if (!writer->Create(file, info, failure))
        return nullptr;
    return writer;
}
