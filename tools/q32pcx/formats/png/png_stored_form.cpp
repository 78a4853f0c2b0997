/*
 * Lists the ways an image's rows can be stored in a PNG and converts rows to the one chosen. A
 * caller takes a form from PngStoredForms, sizes its buffer with PngStoredRowBytes and passes each
 * row to PngStoreRow. That sends 16-bit rows to their own routine, expands colour pixel by pixel,
 * and copies or packs the rest.
 */
#include "tools/q32pcx/formats/png/png_stored_form.h"

#include <cstring>

#include "tools/q32pcx/formats/png/png_rules.h"

bool operator==(PngStoredForm a, PngStoredForm b)
{
    return a.colorType == b.colorType && a.depth == b.depth;
}

int PngStoredForms(const ImageInfo &info, PngStoredForm *forms)
{
    int count = 0;
    switch (info.form) {
    case PixelForm::Bilevel:
        forms[count++] = {0, 1};
        [[fallthrough]];
    case PixelForm::Gray8:
        forms[count++] = {0, 8};
        forms[count++] = {2, 8};
        break;
    case PixelForm::Indexed8:
        // Doubling visits just the valid depths: 3 entries give 2, 4 and 8 bits. At most 2 entries
        // give four depths, and with RGB five forms, within pngStoredFormsMax.
        for (int depth = PngPaletteDepth(info.paletteCount); depth <= 8; depth *= 2)
            forms[count++] = {3, depth};
        forms[count++] = {2, 8};
        break;
    case PixelForm::Rgb24:
        forms[count++] = {2, 8};
        forms[count++] = {6, 8};
        break;
    case PixelForm::Gray16:
        forms[count++] = {0, 16};
        forms[count++] = {2, 16};
        break;
    case PixelForm::Rgb48:
        forms[count++] = {2, 16};
        forms[count++] = {6, 16};
        break;
    case PixelForm::Rgb565:
        break;
    }
    return count;
}

uint64_t PngStoredRowBytes(PngStoredForm form, uint64_t width)
{
    // Rounds up to whole bytes: 10 pixels at 1 bit take 2 bytes, at 16-bit RGB 60.
    int samples = form.colorType == 2 ? 3 : form.colorType == 6 ? 4 : 1;
    return (width * (uint64_t)(samples * form.depth) + 7) / 8;
}

namespace {

// Pixel x of a row of info.form as red, green, blue.
void Colour(const ImageInfo &info, const uint8_t *row, int x, uint8_t *rgb)
{
    switch (info.form) {
    case PixelForm::Bilevel:
        rgb[0] = rgb[1] = rgb[2] = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
        break;
    case PixelForm::Gray8:
        rgb[0] = rgb[1] = rgb[2] = row[x];
        break;
    case PixelForm::Indexed8:
        memcpy(rgb, info.palette + 3 * row[x], 3);  // indices checked by the reader
        break;
    default:  // Rgb24
        memcpy(rgb, row + 3 * x, 3);
        break;
    }
}

// A row of Gray16 or Rgb48 (big-endian samples) stored at 16 bits: grey as it is or
// repeated as red, green and blue, an opaque alpha added where the form has one.
void StoreWideRow(const ImageInfo &info, PngStoredForm form, bool littleEndian, const uint8_t *row,
                  uint8_t *out)
{
    const int inSamples = info.form == PixelForm::Gray16 ? 1 : 3;
    const int outSamples = form.colorType == 0 ? 1 : form.colorType == 6 ? 4 : 3;
    // Position of the high byte in an output sample. The input is big-endian, so 0x1234 is written
    // as 34 12 when littleEndian is set.
    const int high = littleEndian ? 1 : 0;
    for (int x = 0; x < info.width; ++x, row += 2 * inSamples, out += 2 * outSamples)
        for (int c = 0; c < outSamples; ++c) {
            // Grey reads its one sample for each output channel. For alpha the pointer is unused:
            // both bytes are 0xFF, the same in either byte order.
            const uint8_t *sample = row + 2 * (inSamples == 1 || c == 3 ? 0 : c);
            out[2 * c + high] = c == 3 ? 0xFF : sample[0];
            out[2 * c + 1 - high] = c == 3 ? 0xFF : sample[1];
        }
}

}  // namespace

void PngStoreRow(const ImageInfo &info, PngStoredForm form, bool bgr, const uint8_t *row, uint8_t *out)
{
    // Must come first, as the code below takes samples of 8 bits or fewer.
    if (IsWideForm(info.form)) {
        StoreWideRow(info, form, bgr, row, out);
        return;
    }
    int width = info.width;
    if (form.colorType == 2 || form.colorType == 6) {
        int step = form.colorType == 6 ? 4 : 3;
        uint8_t rgb[3];
        for (int x = 0; x < width; ++x, out += step) {
            Colour(info, row, x, rgb);
            out[0] = rgb[bgr ? 2 : 0];
            out[1] = rgb[1];
            out[2] = rgb[bgr ? 0 : 2];
            if (step == 4)
                out[3] = 255;
        }
        return;
    }
    if (form.depth == 8 && info.form == PixelForm::Bilevel) {
        for (int x = 0; x < width; ++x)
            out[x] = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
        return;
    }
    if (form.depth == 8 || info.form == PixelForm::Bilevel) {  // as it comes
        memcpy(out, row, (size_t)PngStoredRowBytes(form, (uint64_t)width));
        return;
    }
    // Palette indices packed at form.depth bits.
    int depth = form.depth, perByte = 8 / depth;
    // Clearing is needed because the loop ORs indices in; it also zeroes the padding bits. At 2
    // bits, indices 1, 2, 3, 0 are shifted by 6, 4, 2, 0 and give 0x6C. Indices are not masked, so
    // one too large for the depth would spill into its neighbour.
    memset(out, 0, (size_t)PngStoredRowBytes(form, (uint64_t)width));
    for (int x = 0; x < width; ++x)
        out[x / perByte] |= (uint8_t)(row[x] << (8 - depth - (x % perByte) * depth));
}
