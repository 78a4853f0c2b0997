/*
 * Offers PCX and DCX files to WIC as a decoder with one frame a page. Initialize reads the whole
 * stream into memory and decodes the first page's facts to learn the page count; GetFrame then
 * decodes the wanted page from those bytes. Each frame owns its image and answers for size,
 * format, palette and pixels without going back to the decoder. Both objects share their reference
 * counting through one base class. The decoder counts as initialized while it holds bytes, so a
 * failure during reading or checking clears them.
 */
#include "desktop/wic/decoder.h"

#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "desktop/core/decode.h"
#include "desktop/wic/guids.h"

namespace {

// The most a stream may hold: what a PCX file's positions address is far more than
// the decoded image may take.
constexpr ULONGLONG maxStreamBytes = 1ull << 30;

// Hands the English reason to the caller's thread as COM's error information.
HRESULT Failure(HRESULT result, const std::string &why)
{
    // The message is an extra: if it cannot be created, the result still goes back unchanged.
    ICreateErrorInfo *create = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        std::wstring text(why.begin(), why.end());
        create->SetDescription((LPOLESTR)text.c_str());
        create->SetGUID(IID_IWICBitmapDecoder);
        IErrorInfo *info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, (void **)&info))) {
            // SetErrorInfo takes a reference of its own, so both references held here are
            // released.
            SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return result;
}

// For Rgb24 the answer is blue, green, red, which holds because Frame's constructor swaps the
// bytes.
const GUID &PixelFormatOf(DesktopForm form)
{
    switch (form) {
    case DesktopForm::Bilevel:
        return GUID_WICPixelFormatBlackWhite;
    case DesktopForm::Gray8:
        return GUID_WICPixelFormat8bppGray;
    case DesktopForm::Indexed8:
        return GUID_WICPixelFormat8bppIndexed;
    case DesktopForm::Rgb24:
        break;
    }
    return GUID_WICPixelFormat24bppBGR;
}

// A getter's answer: E_INVALIDARG without a place for it, else value put there.
template <typename T>
HRESULT Give(T *out, const std::type_identity_t<T> &value)
{
    // type_identity_t keeps the value out of the deduction: T comes from out alone, and the value
    // converts to it.
    if (!out)
        return E_INVALIDARG;
    *out = value;
    return S_OK;
}

// Two answers at once, both places needed.
template <typename T, typename U>
HRESULT GiveBoth(T *first, const std::type_identity_t<T> &a, U *second,
                 const std::type_identity_t<U> &b)
{
    // Both places are checked before either is written, so a refused call changes nothing.
    if (!first || !second)
        return E_INVALIDARG;
    *first = a;
    *second = b;
    return S_OK;
}

// Reference counting shared by the decoder and its frames.
template <typename Interface>
class Unknown : public Interface {
public:
    // Virtual, so that the delete in Release runs the destructor of the derived class.
    virtual ~Unknown() = default;
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The result is kept in a local: another thread may change the count at once, and after
        // the delete the member no longer exists.
        LONG left = InterlockedDecrement(&references_);
        if (left == 0)
            delete this;
        return (ULONG)left;
    }

protected:
    // QueryInterface for this object: IUnknown and the interfaces listed.
    HRESULT Offer(REFIID id, void **object, std::initializer_list<const IID *> interfaces)
    {
        if (!object)
            return E_INVALIDARG;
        bool known = id == IID_IUnknown;
        for (const IID *each : interfaces)
            known = known || id == *each;
        if (!known) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface *>(this);
        // The pointer handed out carries a reference, which the caller must release.
        this->AddRef();
        return S_OK;
    }

private:
    // A new object starts with its creator's reference, so GetFrame and NewQ32PcxDecoder hand it
    // on without an AddRef.
    volatile LONG references_ = 1;
};

class Frame : public Unknown<IWICBitmapFrameDecode> {
public:
    // The image is moved in, so a frame shares nothing with its decoder and can outlive it.
    explicit Frame(DesktopImage image) : image_(std::move(image))
    {
        // WIC's 24-bit form is blue, green, red.
        if (image_.form == DesktopForm::Rgb24)
            for (size_t i = 0; i + 2 < image_.pixels.size(); i += 3)
                std::swap(image_.pixels[i], image_.pixels[i + 2]);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        return Offer(id, object, {&IID_IWICBitmapSource, &IID_IWICBitmapFrameDecode});
    }

    HRESULT STDMETHODCALLTYPE GetSize(UINT *width, UINT *height) override
    {
        return GiveBoth(width, (UINT)image_.width, height, (UINT)image_.height);
    }

    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID *format) override
    {
        return Give(format, PixelFormatOf(image_.form));
    }

    HRESULT STDMETHODCALLTYPE GetResolution(double *x, double *y) override
    {
        // 96 dpi stands in for an unknown resolution, for each axis on its own.
        return GiveBoth(x, image_.xDpi > 0 ? image_.xDpi : 96, y, image_.yDpi > 0 ? image_.yDpi : 96);
    }

    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette *palette) override
    {
        if (!palette)
            return E_INVALIDARG;
        // A WICColor is alpha, red, green, blue from the top byte down, and every entry is made
        // opaque: 255, 128, 0 becomes 0xFFFF8000. A bilevel image gets black for 0 and white for
        // 1; the other forms have no palette.
        std::vector<WICColor> colours;
        if (image_.form == DesktopForm::Indexed8)
            for (size_t i = 0; i + 2 < image_.palette.size(); i += 3)
                colours.push_back(0xFF000000u | (WICColor)image_.palette[i] << 16 |
                                  (WICColor)image_.palette[i + 1] << 8 | image_.palette[i + 2]);
        else if (image_.form == DesktopForm::Bilevel)
            colours = {0xFF000000u, 0xFFFFFFFFu};
        else
            return WINCODEC_ERR_PALETTEUNAVAILABLE;
        return palette->InitializeCustom(colours.data(), (UINT)colours.size());
    }

    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect *rect, UINT stride, UINT size,
                                         BYTE *buffer) override
    {
        // A null rect asks for the whole image.
        WICRect whole = {0, 0, image_.width, image_.height};
        const WICRect &r = rect ? *rect : whole;
        // The limits are subtracted rather than added, so large values cannot overflow. In an
        // image 100 wide, X 60 with Width 50 is refused, as 60 is more than 100 - 50.
        if (!buffer || r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 ||
            r.X > image_.width - r.Width || r.Y > image_.height - r.Height)
            return E_INVALIDARG;
        if (r.Width == 0 || r.Height == 0)
            return S_OK;
        size_t bits = image_.form == DesktopForm::Bilevel ? 1 : image_.form == DesktopForm::Rgb24 ? 24 : 8;
        // The rounding up matters for bilevel alone: 10 pixels take 17 / 8 = 2 bytes, while 10 RGB
        // pixels take exactly 30.
        size_t rowBytes = (bits * (size_t)r.Width + 7) / 8;
        // The last row needs its pixels but not the rest of its stride: 3 rows of 30 bytes with a
        // stride of 32 need 2 * 32 + 30 = 94 bytes. The product is taken in 64 bits so that it
        // cannot wrap.
        if (stride < rowBytes || (uint64_t)stride * (uint64_t)(r.Height - 1) + rowBytes > size)
            return WINCODEC_ERR_INSUFFICIENTBUFFER;
        // Source rows span the full image width, whatever the width of the rectangle.
        size_t fileRow = DesktopRowBytes(image_.form, image_.width);
        for (int y = 0; y < r.Height; ++y) {
            const uint8_t *in = image_.pixels.data() + (size_t)(r.Y + y) * fileRow;
            BYTE *out = buffer + (size_t)y * stride;
            if (bits != 1) {
                // Pixels here are whole bytes, so the row is one copy: X 4 in RGB starts at byte 4
                // * 24 / 8 = 12.
                memcpy(out, in + (size_t)r.X * bits / 8, rowBytes);
                continue;
            }
            // The loop below sets the white bits alone, so the row must start out black; this also
            // leaves the bits after the last pixel 0.
            memset(out, 0, rowBytes);
            // Goes bit by bit because X need not be a multiple of 8. With X 3, x 6 is pixel 9: it
            // is read from byte 1 with mask 0x40 and written to byte 0 with mask 0x02.
            for (int x = 0; x < r.Width; ++x)
                if (in[(r.X + x) / 8] & (0x80 >> ((r.X + x) % 8)))
                    out[x / 8] |= (BYTE)(0x80 >> (x % 8));
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader **) override
    {
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }

    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext **, UINT *count) override
    {
        // No colour contexts are offered, which is a success with a count of 0 and not an error.
        return Give(count, 0u);
    }

    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource **) override
    {
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    }

private:
    DesktopImage image_;
};

class Decoder : public Unknown<IWICBitmapDecoder> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        return Offer(id, object, {&IID_IWICBitmapDecoder});
    }

    HRESULT STDMETHODCALLTYPE QueryCapability(IStream *stream, DWORD *capability) override
    {
        if (!stream || !capability)
            return E_INVALIDARG;
        BYTE head[4] = {};
        ULONG got = 0;
        // A move of 0 from the current place reports the position, which is restored after the
        // read so that the caller finds the stream where it left it.
        LARGE_INTEGER start = {};
        ULARGE_INTEGER before = {};
        stream->Seek(start, STREAM_SEEK_CUR, &before);
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        HRESULT read = stream->Read(head, sizeof head, &got);
        LARGE_INTEGER back;
        back.QuadPart = (LONGLONG)before.QuadPart;
        stream->Seek(back, STREAM_SEEK_SET, nullptr);
        if (FAILED(read))
            return read;
        // got may be less than 4 for a short stream. Whatever is not recognized as PCX or DCX
        // gives a capability of 0, still with S_OK.
        DesktopKind kind = DesktopKindOf(head, got);
        *capability = kind == DesktopKind::Pcx || kind == DesktopKind::Dcx
                          ? WICBitmapDecoderCapabilityCanDecodeAllImages
                          : 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Initialize(IStream *stream, WICDecodeOptions) override
    {
        if (!stream)
            return E_INVALIDARG;
        // Held bytes mark the decoder as initialized, so a second stream is refused. After a
        // failed attempt they are empty and another may follow.
        if (!bytes_.empty())
            return WINCODEC_ERR_WRONGSTATE;
        STATSTG status = {};
        HRESULT result = stream->Stat(&status, STATFLAG_NONAME);
        if (FAILED(result))
            return result;
        // Checked before the size is cast and allocated, as it comes from the stream.
        if (status.cbSize.QuadPart > maxStreamBytes)
            return Failure(WINCODEC_ERR_BADIMAGE, "the file is larger than 1 GiB, more than is read");
        LARGE_INTEGER start = {};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        try {
            bytes_.resize((size_t)status.cbSize.QuadPart);
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
        // Read may deliver less than was asked, so the loop moves on by what came, asking for at
        // most 1 MiB at a time. A read of 0 bytes must end it, or it would go round for ever.
        for (size_t at = 0; at < bytes_.size();) {
            ULONG got = 0;
            ULONG want = (ULONG)(bytes_.size() - at < (1u << 20) ? bytes_.size() - at : (1u << 20));
            result = stream->Read(bytes_.data() + at, want, &got);
            if (FAILED(result) || got == 0) {
                bytes_.clear();
                return FAILED(result) ? result : Failure(WINCODEC_ERR_STREAMREAD, "the stream ended early");
            }
            at += got;
        }
        DesktopImage first;
        std::string why;
        // Asks for page 0 without its pixels: enough to refuse a bad file now and to learn the
        // number of pages.
        if (!DesktopDecode(bytes_.data(), bytes_.size(), 0, false, &first, &why)) {
            bytes_.clear();
            return Failure(WINCODEC_ERR_BADIMAGE, why);
        }
        pages_ = first.pages;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID *format) override
    {
        return Give(format, GUID_ContainerFormatQ32Pcx);
    }

    HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo **info) override
    {
        if (!info)
            return E_INVALIDARG;
        *info = nullptr;
        // WIC itself builds the info object from the decoder's class id. The caller receives the
        // reference from QueryInterface; the component and the factory are released here.
        IWICImagingFactory *factory = nullptr;
        HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IWICImagingFactory, (void **)&factory);
        if (FAILED(result))
            return result;
        IWICComponentInfo *component = nullptr;
        result = factory->CreateComponentInfo(CLSID_Q32PcxWicDecoder, &component);
        if (SUCCEEDED(result)) {
            result = component->QueryInterface(IID_IWICBitmapDecoderInfo, (void **)info);
            component->Release();
        }
        factory->Release();
        return result;
    }

    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette *) override
    {
        // Palettes belong to the pages, so they are had from a frame's CopyPalette.
        return WINCODEC_ERR_PALETTEUNAVAILABLE;
    }

    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader **) override
    {
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }

    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource **) override
    {
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }

    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext **, UINT *count) override
    {
        return Give(count, 0u);
    }

    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource **) override
    {
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    }

    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT *count) override
    {
        if (!count)
            return E_INVALIDARG;
        if (bytes_.empty())
            return WINCODEC_ERR_NOTINITIALIZED;
        *count = (UINT)pages_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode **frame) override
    {
        if (!frame)
            return E_INVALIDARG;
        *frame = nullptr;
        if (bytes_.empty())
            return WINCODEC_ERR_NOTINITIALIZED;
        // Indexes count from 0: with 3 pages, 0 to 2 are accepted.
        if (index >= (UINT)pages_)
            return WINCODEC_ERR_FRAMEMISSING;
        // Decoded afresh on every call and not cached, so asking twice for one index gives two
        // separate frames.
        DesktopImage image;
        std::string why;
        if (!DesktopDecode(bytes_.data(), bytes_.size(), (int)index, true, &image, &why))
            return Failure(WINCODEC_ERR_BADIMAGE, why);
        *frame = new (std::nothrow) Frame(std::move(image));
        // The nothrow form gives null when memory runs out; otherwise the frame's first reference
        // now belongs to the caller.
        return *frame ? S_OK : E_OUTOFMEMORY;
    }

private:
    std::vector<uint8_t> bytes_;
    int pages_ = 0;
};

}  // namespace

// Returns null when memory runs out; otherwise the caller owns the one reference and must call
// Initialize before asking for frames.
IWICBitmapDecoder *NewQ32PcxDecoder()
{
    return new (std::nothrow) Decoder;
}
