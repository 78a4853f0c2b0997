// WebP files read through libwebp: lossy and lossless, still or the first frame of an
// animation (composed on its canvas by libwebp's animation decoder). The file and its
// decoded frame are held whole (WebP decodes no other way), bounded as held_frame.h says;
// alpha that is not fully opaque is refused.
#if defined(Q32PCX_WITH_WEBP)

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>

#include "tools/q32pcx/image/held_frame.h"
#include "tools/q32pcx/image/image_formats.h"

namespace {

// Lets a unique_ptr own a stdio stream, so that each return path closes it with fclose.
struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};

// Appends what is left of file to *data, 64 KB at a time. It takes the stream over: owned closes
// it on success and failure alike, so the caller must not touch file afterwards.
bool ReadWhole(FILE *file, std::vector<uint8_t> *data, FileFailure *failure)
{
    std::unique_ptr<FILE, FileCloser> owned(file);
    uint8_t chunk[1 << 16];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Tested before the bytes are added, so data never grows past the limit; a file of exactly
        // 268435456 bytes still passes.
        if (data->size() + got > wholeFrameMaxBytes)
            return FailInput(failure, "the WebP file is larger than the " + std::to_string(wholeFrameMaxBytes >> 20) +
                                      " MB the tool holds at once");
        data->insert(data->end(), chunk, chunk + got);
    }
    // fread gives 0 both at the end of the file and on an error; only ferror tells them apart, and
    // without it a file cut short by an error would go on to the decoder.
    if (ferror(file))
        return FailInput(failure, std::string("read error: ") + strerror(errno));
    return true;
}

bool Opaque(const uint8_t *rgba, size_t pixels, FileFailure *failure)
{
    for (size_t i = 0; i < pixels; ++i)
        if (rgba[4 * i + 3] != 255)
            return FailInput(failure, "the WebP image has transparent pixels (line " + std::to_string(i + 1) +
                                      "), which the tool does not carry: flatten it onto a background first");
    return true;
}

}  // namespace

// Reads the file, checks its header, then decodes by one of three ways: an animation's first frame
// and a still with alpha go through an RGBA copy that Opaque must accept, while a still without
// alpha is decoded straight into the held frame.
std::unique_ptr<RowReader> OpenWebpReader(FILE *file, FileFailure *failure)
{
    std::vector<uint8_t> data;
    if (!ReadWhole(file, &data, failure))
        return nullptr;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK) {
        FailInput(failure, "damaged WebP file: its header cannot be read");
        return nullptr;
    }
    ImageInfo info;
    info.width = features.width;
    info.height = features.height;
    info.form = PixelForm::Rgb24;
    auto held = std::make_unique<HeldFrameReader>();
    std::vector<uint8_t> rgba;
    // 4 + 3 because the RGBA copy and the RGB frame exist at the same time: 7 bytes a pixel, so at
    // most 38347922 pixels. Both checks come before rgba is given any memory.
    if (!WholeFrameAllowed("WebP", (uint64_t)info.width, (uint64_t)info.height, 4 + 3, failure) ||
        !held->Allocate(info, "WebP", failure))
        return nullptr;
    size_t pixels = (size_t)info.width * (size_t)info.height;
    if (features.has_animation) {
        // Only points into data, which therefore has to outlive the decoder.
        WebPData whole = {data.data(), data.size()};
        WebPAnimDecoderOptions options;
        WebPAnimDecoderOptionsInit(&options);
        options.color_mode = MODE_RGBA;
        WebPAnimDecoder *decoder = WebPAnimDecoderNew(&whole, &options);
        uint8_t *frame = nullptr;
        int timestamp = 0;
        WebPAnimInfo animation;
        // The canvas must match the header's size, since 4 * pixels bytes are copied from frame
        // below; another size would make that copy run past the decoder's buffer or take the wrong
        // rows.
        bool ok = decoder && WebPAnimDecoderGetInfo(decoder, &animation) &&
                  animation.canvas_width == (uint32_t)info.width && animation.canvas_height == (uint32_t)info.height &&
                  WebPAnimDecoderGetNext(decoder, &frame, &timestamp);
        // frame belongs to the decoder, so its pixels are copied before the decoder is deleted.
        if (ok)
            rgba.assign(frame, frame + 4 * pixels);
        WebPAnimDecoderDelete(decoder);
        if (!ok) {
            FailInput(failure, "damaged WebP file: its first frame cannot be decoded");
            return nullptr;
        }
    } else if (features.has_alpha) {
        rgba.resize(4 * pixels);
        if (!WebPDecodeRGBAInto(data.data(), data.size(), rgba.data(), rgba.size(), info.width * 4)) {
            FailInput(failure, "damaged WebP file: it cannot be decoded");
            return nullptr;
        }
    } else {
        // held's rows lie one after another without padding, so libwebp can fill the whole frame
        // in one call, with rowBytes() as its stride.
        if (!WebPDecodeRGBInto(data.data(), data.size(), held->row(0), held->rowBytes() * (size_t)info.height,
                               (int)held->rowBytes())) {
            FailInput(failure, "damaged WebP file: it cannot be decoded");
            return nullptr;
        }
        return held;
    }
    if (!Opaque(rgba.data(), pixels, failure))
        return nullptr;
    // Drops the alpha byte, now known to be 255 throughout: pixel 2 goes from bytes 8 to 10 of
    // rgba to bytes 6 to 8 of the frame.
    for (size_t i = 0; i < pixels; ++i)
        memcpy(held->row(0) + 3 * i, &rgba[4 * i], 3);
    return held;
}

#endif  // Q32PCX_WITH_WEBP
