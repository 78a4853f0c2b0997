// Frames decoded whole: their bound, and their orientation.
#include "tools/q32pcx/image/held_frame.h"

#include <cstring>

#include "tools/q32pcx/image/image_formats.h"

namespace {

// A whole byte or more a pixel; 1 for the 1-bit form, whose rows are held by bytes.
int BytesPerPixel(PixelForm form)
{
    // Measured as a row one pixel wide: 3 for Rgb24, 6 for Rgb48, and 1 for Bilevel, whose single
    // bit is rounded up to a byte.
    uint64_t bytes = RowBytes64(form, 1);
    return bytes ? (int)bytes : 1;
}

}  // namespace

// Both products are checked for overflow before the bound is applied. 10000 × 10000 pixels at 3
// bytes make 300000000 bytes, over the 268435456 allowed, while at 2 bytes they pass.
bool WholeFrameAllowed(const char *format, uint64_t width, uint64_t height,
                       uint64_t bytesPerPixel, FileFailure *failure)
{
    uint64_t pixels = 0, bytes = 0;
    if (!CheckedMultiply(width, height, &pixels) || !CheckedMultiply(pixels, bytesPerPixel, &bytes) ||
        bytes > wholeFrameMaxBytes || bytes > (uint64_t)PTRDIFF_MAX)
        return FailInput(failure, std::string("the ") + format + " image (" + std::to_string(width) + " × " +
                                      std::to_string(height) +
                                      " pixels) must be decoded whole, and that is more than the " +
                                      std::to_string(wholeFrameMaxBytes >> 20) + " MB the tool holds at once");
    return true;
}

// The size check comes first: it proves width and height positive, which the casts to unsigned
// below rely on.
bool HeldFrameReader::Allocate(const ImageInfo &info, const char *format, FileFailure *failure)
{
    info_ = info;
    if (!CheckImageSize(info.width, info.height, failure) ||
        !CheckRowMemory(info.width, failure, IsWideForm(info.form)))
        return false;
    uint64_t rowBytes = RowBytes64(info.form, (uint64_t)info.width);
    // The first call counts at least a byte for each pixel, so a Bilevel frame is held to the
    // bound of a Gray8 one; the second counts the bytes really allocated.
    if (!WholeFrameAllowed(format, (uint64_t)info.width, (uint64_t)info.height,
                           BytesPerPixel(info.form), failure) ||
        !WholeFrameAllowed(format, rowBytes, (uint64_t)info.height, 1, failure))
        return false;
    rowBytes_ = (size_t)rowBytes;
    // The zeroed memory matters to Orient too, which only sets the 1 bits of a Bilevel frame.
    pixels_.reset((uint8_t *)calloc((size_t)info.height, rowBytes_));
    if (!pixels_)
        return FailInput(failure, "not enough memory to decode the whole image");
    return true;
}

// Copies out the next row and moves on; there is no way back, and a call after the last row fails.
bool HeldFrameReader::ReadRow(uint8_t *out)
{
    if (next_ >= info_.height)
        return FailInput(&failure_, "no more lines");
    memcpy(out, row(next_++), rowBytes_);
    return true;
}

// Builds the turned frame beside the old one and swaps it in at the end, so a failure leaves this
// frame as it was, and both count in memory meanwhile. Values outside 2 to 8 change nothing. next_
// is not reset, so call this before any row is read.
bool HeldFrameReader::Orient(int orientation, FileFailure *failure)
{
    if (orientation < 2 || orientation > 8)
        return true;
    const int w = info_.width, h = info_.height;
    // Orientations 5 to 8 exchange rows and columns, so the sizes and the two resolutions change
    // places as well.
    const bool swap = orientation >= 5;
    ImageInfo turned = info_;
    if (swap) {
        std::swap(turned.width, turned.height);
        std::swap(turned.xResolution, turned.yResolution);
    }
    HeldFrameReader out;
    if (!out.Allocate(turned, "turned", failure))
        return false;
    const bool bits = info_.form == PixelForm::Bilevel;
    const int bpp = BytesPerPixel(info_.form);
    for (int y = 0; y < turned.height; ++y) {
        uint8_t *target = out.row(y);
        for (int x = 0; x < turned.width; ++x) {
            // Each target pixel looks up its source. With orientation 6 and a 3 × 2 source, target
            // (0, 0) takes source (0, 1) and target (1, 0) takes source (0, 0): the left column,
            // read upwards, becomes the top row, a quarter turn clockwise.
            int sx = x, sy = y;  // the source pixel shown at (x, y)
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            default: sx = w - 1 - y, sy = x; break;  // 8
            }
            const uint8_t *source = row(sy);
            if (bits) {
                // Pixel 10 is in byte 1 under mask 0x20. A 0 bit needs no write, as the target
                // starts zeroed.
                if (source[sx >> 3] & (0x80 >> (sx & 7)))
                    target[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
            } else {
                memcpy(target + (size_t)x * bpp, source + (size_t)sx * bpp, bpp);
            }
        }
    }
    info_ = out.info_;
    // The old pixels go to out, which frees them on return.
    pixels_.swap(out.pixels_);
    rowBytes_ = out.rowBytes_;
    return true;
}

// Expects a reader that has not delivered any row yet, since it asks for all of info().height.
// Unless reader itself is returned, it is destroyed on return, its file with it.
std::unique_ptr<RowReader> UprightReader(std::unique_ptr<RowReader> reader, int orientation,
                                         const char *format, FileFailure *failure)
{
    if (orientation == 1)
        return reader;
    auto held = std::make_unique<HeldFrameReader>();
    if (!held->Allocate(reader->info(), format, failure))
        return nullptr;
    for (int y = 0; y < reader->info().height; ++y)
        if (!reader->ReadRow(held->row(y))) {
            // Copied now, because the reader and its failure are gone once this returns.
            if (failure)
                *failure = reader->failure();
            return nullptr;
        }
    if (!held->Orient(orientation, failure))
        return nullptr;
    return held;
}
