// The C side of the Pillow plugin (q32pcx/pillow.py, through ctypes): decoding and
// encoding through the desktop core, in plain C types. Each call holds the module's
// lock, and ctypes lets go of Python's while it runs, so threads decode at once up to
// the module.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "desktop/core/decode.h"
#include "desktop/core/encode.h"

#define Q32_SHIM extern "C" __attribute__((visibility("default")))

struct q32pcx_info {
    int width, height;
    int form;             // DesktopForm: 0 bilevel, 1 grey, 2 indexed, 3 RGB
    int paletteEntries;
    int page, pages;
    double xDpi, yDpi;    // 0: unknown
};

namespace {

void CopyError(const std::string &text, char *error, size_t size)
{
    if (!size)
        return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(error, text.data(), n);
    error[n] = 0;
}

}  // namespace

// Decodes page of the file's bytes; with pixels, *image is a handle for q32pcx_pixels,
// q32pcx_palette and q32pcx_free. 1 on success, else 0 with the English reason in error.
Q32_SHIM int q32pcx_decode(const uint8_t *bytes, size_t size, int page, int pixels,
                           q32pcx_info *info, void **image, char *error, size_t errorSize)
{
    DesktopImage *decoded = new (std::nothrow) DesktopImage;
    std::string why;
    if (!decoded || !DesktopDecode(bytes, size, page, pixels != 0, decoded, &why)) {
        delete decoded;
        CopyError(decoded ? why : "not enough memory", error, errorSize);
        return 0;
    }
    *info = {decoded->width, decoded->height, (int)decoded->form,
             (int)(decoded->palette.size() / 3), decoded->page, decoded->pages,
             decoded->xDpi, decoded->yDpi};
    *image = decoded;
    return 1;
}

// The decoded pixels (rows of (width + 7) / 8, width or 3 * width bytes) and their length.
Q32_SHIM const uint8_t *q32pcx_pixels(void *image, size_t *size)
{
    DesktopImage *decoded = static_cast<DesktopImage *>(image);
    *size = decoded->pixels.size();
    return decoded->pixels.data();
}

// 3 bytes an entry.
Q32_SHIM const uint8_t *q32pcx_palette(void *image)
{
    return static_cast<DesktopImage *>(image)->palette.data();
}

Q32_SHIM void q32pcx_free(void *image)
{
    delete static_cast<DesktopImage *>(image);
}

// A PCX file of the image in the data type named as q32pcx's --type names it ("" or
// nullptr: chosen from the form); *file is a handle for q32pcx_file_bytes and
// q32pcx_free_file. 1 on success, else 0 with the English reason in error.
Q32_SHIM int q32pcx_encode(int form, int width, int height, const uint8_t *pixels, size_t size,
                           const uint8_t *palette, int paletteEntries, double xDpi, double yDpi,
                           const char *type, void **file, char *error, size_t errorSize)
{
    try {
        DesktopImage image;
        if (form < 0 || form > 3) {
            CopyError("unknown pixel form " + std::to_string(form), error, errorSize);
            return 0;
        }
        int dataType = 0;
        if (type && *type && !(dataType = DesktopDataTypeNamed(type))) {
            CopyError(std::string("unknown PCX type '") + type +
                          "' (truecolor24, hicolor16, indexed256, gray256, indexed16, blackwhite)",
                      error, errorSize);
            return 0;
        }
        image.form = (DesktopForm)form;
        image.width = width;
        image.height = height;
        image.xDpi = xDpi;
        image.yDpi = yDpi;
        image.pixels.assign(pixels, pixels + size);
        if (palette && paletteEntries > 0 && paletteEntries <= 256)
            image.palette.assign(palette, palette + 3 * paletteEntries);
        auto *bytes = new std::vector<uint8_t>;
        std::string why;
        if (!DesktopEncode(image, dataType, bytes, &why)) {
            delete bytes;
            CopyError(why, error, errorSize);
            return 0;
        }
        *file = bytes;
        return 1;
    } catch (const std::bad_alloc &) {
        CopyError("not enough memory", error, errorSize);
        return 0;
    }
}

Q32_SHIM const uint8_t *q32pcx_file_bytes(void *file, size_t *size)
{
    auto *bytes = static_cast<std::vector<uint8_t> *>(file);
    *size = bytes->size();
    return bytes->data();
}

Q32_SHIM void q32pcx_free_file(void *file)
{
    delete static_cast<std::vector<uint8_t> *>(file);
}
