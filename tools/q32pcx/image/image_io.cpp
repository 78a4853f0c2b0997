/*
 * Holds the size arithmetic and checks that the image readers and writers share, along with small
 * questions about pixel forms and palettes. A reader passes its header's width and height through
 * CheckImageSize and then CheckRowMemory before it allocates; both work in 64 bits, so that a
 * hostile or damaged size is caught before it is narrowed. RowBytes64 is the one place that knows
 * how many bytes a form takes, and the other size functions build on it. Apart from CloseFile,
 * which ends a writer's stream, the functions keep no state.
 */
#include "tools/q32pcx/image/image_io.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

bool CheckedMultiply(uint64_t a, uint64_t b, uint64_t *product)
{
    // Dividing avoids the overflow it tests for: with a and b both 2^32, UINT64_MAX / a is 2^32 −
    // 1, less than b, so the product is refused. The test for 0 keeps the division valid. *product
    // is left alone on failure.
    if (a != 0 && b > UINT64_MAX / a)
        return false;
    *product = a * b;
    return true;
}

uint64_t RowBytes64(PixelForm form, uint64_t width)
{
    switch (form) {
    case PixelForm::Bilevel:
        // Rounds up to whole bytes: 9 pixels take 9 / 8 + 1 = 2. Adding 7 first could overflow for
        // a width near the top of 64 bits.
        return width / 8 + (width % 8 != 0);
    case PixelForm::Gray8:
    case PixelForm::Indexed8:
        return width;
    case PixelForm::Rgb24:
        return width * 3;
    case PixelForm::Rgb565:
    case PixelForm::Gray16:
        return width * 2;
    case PixelForm::Rgb48:
        return width * 6;
    }
    // Reached only by a value outside the enum; the switch has no default, so compilers can warn
    // when a new form is not handled.
    return 0;
}

size_t RowBytes(PixelForm form, int width)
{
    // A negative width counts as 0 instead of wrapping to a huge unsigned number.
    return (size_t)RowBytes64(form, width > 0 ? (uint64_t)width : 0);
}

bool CheckImageSize(int64_t width, int64_t height, FileFailure *failure)
{
    if (width < 1 || height < 1)
        return FailInput(failure, "the header gives an empty image");
    constexpr int64_t largest = 0x7FFFFFFF;
    if (width > largest || height > largest) {
        // Numbers beyond 32 bits are not kept exactly by the readers: not shown.
        bool shown = width <= 0xFFFFFFFF && height <= 0xFFFFFFFF;
        return FailInput(failure, "the header gives " +
                                      (shown ? std::to_string(width) + " × " + std::to_string(height) + " pixels"
                                             : std::string("a size beyond 4294967295 pixels")) +
                                      "; the tool takes at most " + std::to_string(largest) + " each way");
    }
    return true;
}

// width must have passed CheckImageSize: a negative one would wrap in the cast to unsigned.
bool CheckRowMemory(int64_t width, FileFailure *failure, bool wide)
{
    // The widest row a conversion makes, plus the PCX writer's padding; a vector holds
    // at most PTRDIFF_MAX bytes.
    uint64_t widest = RowBytes64(wide ? PixelForm::Rgb48 : PixelForm::Rgb24, (uint64_t)width) + 64;
    // Where PTRDIFF_MAX is 2147483647, an image without wide samples may be up to 715827861 pixels
    // wide: three times that, plus 64, is exactly the limit.
    if (widest > (uint64_t)PTRDIFF_MAX)
        return FailInput(failure, "the image is " + std::to_string(width) +
                                      " pixels wide: a row of it is more memory than this build can address");
    return true;
}

bool FitsSizeLimits(const ImageInfo &info, const SizeLimits &limits, FileFailure *failure)
{
    // The limits are inclusive: an image of exactly that size fits.
    if (info.width <= limits.width && info.height <= limits.height)
        return true;
    return FailInput(failure, "the image (" + std::to_string(info.width) + " × " + std::to_string(info.height) +
                                  " pixels) is larger than " + limits.format + " can describe (" +
                                  std::to_string(limits.width) + " × " + std::to_string(limits.height) + ")");
}

const char *PixelFormName(PixelForm form)
{
    switch (form) {
    case PixelForm::Bilevel:
        return "black and white";
    case PixelForm::Gray8:
        return "grey";
    case PixelForm::Indexed8:
        return "indexed";
    case PixelForm::Rgb24:
        return "RGB";
    case PixelForm::Rgb565:
        return "16-bit RGB";
    // The depth is told beside the name (info's bits), as for the 8-bit forms.
    case PixelForm::Gray16:
        return "grey";
    case PixelForm::Rgb48:
        return "RGB";
    }
    return "?";
}

PixelForm WideFormOf(PixelForm form)
{
    return form == PixelForm::Gray8 ? PixelForm::Gray16 : form == PixelForm::Rgb24 ? PixelForm::Rgb48 : form;
}

PixelForm NarrowFormOf(PixelForm form)
{
    return form == PixelForm::Gray16 ? PixelForm::Gray8 : form == PixelForm::Rgb48 ? PixelForm::Rgb24 : form;
}

// Looks only at the first paletteCount entries, so an empty palette gives true.
bool PaletteIsGray(const ImageInfo &info)
{
    for (int i = 0; i < info.paletteCount; ++i) {
        const uint8_t *entry = info.palette + 3 * i;
        if (entry[0] != entry[1] || entry[1] != entry[2])
            return false;
    }
    return true;
}

bool PaletteIsBlackWhite(const ImageInfo &info)
{
    for (int i = 0; i < info.paletteCount; ++i) {
        const uint8_t *entry = info.palette + 3 * i;
        bool black = entry[0] == 0 && entry[1] == 0 && entry[2] == 0;
        bool white = entry[0] == 255 && entry[1] == 255 && entry[2] == 255;
        if (!black && !white)
            return false;
    }
    return true;
}

// file_ must be open. It is cleared before fclose, whose stream is gone even when it fails;
// otherwise the destructor would close it a second time.
bool FileRowWriter::CloseFile()
{
    FILE *closing = file_;
    file_ = nullptr;
    return fclose(closing) == 0;
}
