/*
 * Limits the size of PNG images and decides whether their decoded rows may go on. The size
 * functions compare dimensions or whole-image byte counts with fixed caps. PngRowCheck is built
 * from an image's form, told of any tRNS data through a Set call, and then given the rows one at a
 * time: rows with an alpha channel go through a Strip method, other 8-bit rows through Check. Its
 * row methods are const, so no row affects the next.
 */
#include "tools/q32pcx/formats/png/png_rules.h"

#include <cstdio>
#include <cstring>

#include "tools/q32pcx/image/tone_rows.h"

bool PngSizeAllowed(uint64_t width, uint64_t height, bool writing, FileFailure *failure)
{
    if (width >= 1 && height >= 1 && width <= pngMaxWidth && height <= pngMaxHeight)
        return true;
    char text[200];
    snprintf(text, sizeof text, "the %s (%llu × %llu pixels) is outside the sizes the tool %s",
             writing ? "image" : "PNG image", (unsigned long long)width,
             (unsigned long long)height, writing ? "writes as PNG" : "reads");
    std::string reason = text + std::string(" (1 to ") + std::to_string(pngMaxWidth) + " × 1 to " +
                         std::to_string(pngMaxHeight) + ")";
    return writing ? FailOutput(failure, reason) : FailInput(failure, reason);
}

namespace {

// bytes within the cap, else *failure from text (the MB needed, then the cap's).
bool WithinCap(uint64_t bytes, const char *text, FileFailure *failure)
{
    if (bytes <= pngInterlacedMaxBytes)
        return true;
    char message[240];
    // The need is rounded up to whole MB, so a refused image never seems to fit: one byte past the
    // cap reads as 257 MB against 256.
    snprintf(message, sizeof message, text, (unsigned long long)((bytes + (1 << 20) - 1) >> 20),
             (unsigned long long)(pngInterlacedMaxBytes >> 20));
    return FailInput(failure, message);
}

}  // namespace

// rowBytes ≤ 4 × pngMaxWidth and height ≤ pngMaxHeight: the products fit 64 bits.
bool PngInterlacedSizeAllowed(uint64_t rowBytes, uint32_t height, FileFailure *failure)
{
    return WithinCap(rowBytes * height,
                     "the PNG image is interlaced, so it is decoded whole, and would need %llu MB "
                     "(the tool allows %llu MB); save it without interlacing",
                     failure);
}

bool PngWholeImageAllowed(uint64_t rowBytes, uint32_t height, FileFailure *failure)
{
    return WithinCap(rowBytes * height,
                     "the PNG image would need %llu MB at once: this build's PNG decoder (the "
                     "platform's) holds the whole image, and the tool allows %llu MB",
                     failure);
}

PixelForm PngRowForm(int colorType, int depth, bool *alpha)
{
    *alpha = colorType == 4 || colorType == 6;
    // Grey of 2 or 4 bits becomes Gray8 and only 1-bit grey stays packed. Depth 16 also gets an
    // 8-bit form here; a reader that keeps 16-bit samples widens it afterwards.
    switch (colorType) {
    case 0:
        return depth == 1 ? PixelForm::Bilevel : PixelForm::Gray8;
    case 3:
        return PixelForm::Indexed8;
    case 4:
        return PixelForm::Gray8;
    default:  // 2, 6
        return PixelForm::Rgb24;
    }
}

uint64_t PngDeliveredRowBytes(const ImageInfo &info, bool alpha)
{
    if (!alpha)
        return RowBytes64(info.form, (uint64_t)info.width);
    return (uint64_t)info.width * (info.form == PixelForm::Gray8 ? 2 : 4);
}

int PngPaletteDepth(int count)
{
    // Indices take 1, 2, 4 or 8 bits, so 5 entries already need 4 bits and 17 need 8.
    return count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
}

// dots per inch × 10000 = dots per metre × 0.0254 × 10000
// ---- checks on rows ------------------------------------------------------------------------

PngRowCheck::PngRowCheck(const ImageInfo &info)
    : form_(info.form), width_(info.width), paletteCount_(info.paletteCount)
{
    // Entries must be exactly 0 or 1, since Check ANDs them with a comparison. Starting at 1
    // leaves indices opaque where tRNS is absent or shorter than the palette.
    memset(indexOpaque_, 1, sizeof indexOpaque_);
}

void PngRowCheck::SetPaletteAlpha(const uint8_t *alpha, int count)
{
    for (int i = 0; i < count && i < 256; ++i)
        indexOpaque_[i] = alpha[i] == 255;
}

void PngRowCheck::SetGreyKey(unsigned grey, int depth)
{
    // The largest sample at this depth. For 4 bits it is 15 and the factor below 17, so key 5
    // becomes 85 (0x55), as in the widened row.
    unsigned top = (1u << depth) - 1;
    if (grey > top)
        return;
    keyed_ = true;
    // Rows of 2 and 4 bits arrive widened to 8 by repeating the bits, 1-bit rows packed.
    key_[0] = (uint8_t)(depth == 1 ? grey : grey * (255 / top));
}

void PngRowCheck::SetRgbKey(unsigned red, unsigned green, unsigned blue, int depth)
{
    // One component out of range drops the whole key; otherwise the casts would cut 0x1FF to 0xFF
    // and opaque pixels would match.
    unsigned top = (1u << depth) - 1;
    if (red > top || green > top || blue > top)
        return;
    keyed_ = true;
    key_[0] = (uint8_t)red;
    key_[1] = (uint8_t)green;
    key_[2] = (uint8_t)blue;
}

void PngRowCheck::SetWideKey(const unsigned *key, int channels)
{
    // A nonzero count turns WideKeyFree on; keyed_ stays false, so Check ignores this key.
    // wideKey_ has room for three channels.
    wideKeyChannels_ = channels;
    for (int c = 0; c < channels; ++c)
        wideKey_[c] = key[c];
}

bool PngRowCheck::WideKeyFree(const uint8_t *pixels, size_t samples, int line,
                              FileFailure *failure) const
{
    if (wideKeyChannels_ == 0)
        return true;
    // Steps by whole pixels, so samples must be a multiple of the channel count. The inner loop
    // reaches that count only if every channel equals the key.
    for (size_t i = 0; i < samples; i += wideKeyChannels_) {
        int c = 0;
        while (c < wideKeyChannels_ &&
               ((unsigned)pixels[2 * (i + c)] << 8 | pixels[2 * (i + c) + 1]) == wideKey_[c])
            ++c;
        if (c == wideKeyChannels_)
            return Transparent(line, failure);
    }
    return true;
}

bool PngRowCheck::Transparent(int line, FileFailure *failure) const
{
    char text[160];
    snprintf(text, sizeof text,
             "the PNG image has transparent pixels (line %d); PCX cannot hold transparency, so "
             "the conversion is refused",
             line + 1);
    return FailInput(failure, text);
}

bool PngRowCheck::StripAlpha(const uint8_t *pixels, uint8_t *row, int line,
                             FileFailure *failure) const
{
    // ANDing the alphas leaves 255 only if each is 255. The verdict follows the loop, so row is
    // filled even when the check fails.
    unsigned all = 255;
    if (form_ == PixelForm::Gray8) {
        for (int x = 0; x < width_; ++x) {
            row[x] = pixels[2 * x];
            all &= pixels[2 * x + 1];
        }
    } else {
        for (int x = 0; x < width_; ++x) {
            row[3 * x] = pixels[4 * x];
            row[3 * x + 1] = pixels[4 * x + 1];
            row[3 * x + 2] = pixels[4 * x + 2];
            all &= pixels[4 * x + 3];
        }
    }
    return all == 255 || Transparent(line, failure);
}

bool PngRowCheck::StripWideAlpha(const uint8_t *pixels, uint8_t *row, int line,
                                 FileFailure *failure) const
{
    // form_ must be the 8-bit form although row receives 16-bit samples: Gray8 gives 2 colour
    // bytes in a 4-byte pixel, anything else 6 in 8.
    const size_t colour = form_ == PixelForm::Gray8 ? 2 : 6, pixel = colour + 2;
    unsigned all = 255;
    for (int x = 0; x < width_; ++x, pixels += pixel, row += colour) {
        memcpy(row, pixels, colour);
        all &= Sample16To8((unsigned)pixels[colour] << 8 | pixels[colour + 1]);
    }
    return all == 255 || Transparent(line, failure);
}

bool PngRowCheck::Check(const uint8_t *row, int line, FileFailure *failure) const
{
    switch (form_) {
    case PixelForm::Indexed8: {
        // One pass for both: an index is fine when it is in the palette and opaque.
        unsigned all = 1;
        for (int x = 0; x < width_; ++x)
            all &= (unsigned)(row[x] < paletteCount_) & indexOpaque_[row[x]];
        if (all)
            return true;
        // Runs only after a failure, to find the first index beyond the palette. That is reported
        // even if a transparent pixel precedes it.
        for (int x = 0; x < width_; ++x)
            if (row[x] >= paletteCount_) {
                char text[200];
                snprintf(text, sizeof text,
                         "the PNG image uses palette index %d, beyond its %d palette entries "
                         "(line %d, pixel %d); the conversion is refused",
                         row[x], paletteCount_, line + 1, x + 1);
                return FailInput(failure, text);
            }
        return Transparent(line, failure);
    }
    case PixelForm::Bilevel:
        // Pixel 10 is bit 5 of byte 1. Stopping at width_ keeps the padding bits of the last byte
        // from matching the key.
        if (keyed_)
            for (int x = 0; x < width_; ++x)
                if (((row[x >> 3] >> (7 - (x & 7))) & 1) == key_[0])
                    return Transparent(line, failure);
        return true;
    case PixelForm::Gray8:
        return !keyed_ || memchr(row, key_[0], width_) == nullptr || Transparent(line, failure);
    case PixelForm::Rgb24:
        if (keyed_)
            for (int x = 0; x < width_; ++x)
                if (row[3 * x] == key_[0] && row[3 * x + 1] == key_[1] && row[3 * x + 2] == key_[2])
                    return Transparent(line, failure);
        return true;
    case PixelForm::Rgb565:
    case PixelForm::Gray16:
    case PixelForm::Rgb48:
        break;
    }
    return true;
}
