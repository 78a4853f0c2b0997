// The C side of the Pillow plugin (q32pcx/pillow.py, through ctypes): decoding and
// encoding through the desktop core, in plain C types. Each call holds the module's
// lock, and ctypes lets go of Python's while it runs, so threads decode at once up to
// the module.
#include "desktop/pillow/shim.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "desktop/core/decode.h"
#include "desktop/core/encode.h"

namespace {

// Cuts the text to fit and ends it with a 0: with size 4, "abcdef" becomes "abc". A size of 0
// writes nothing.
void CopyError(const std::string &text, char *error, size_t size)
{
    if (!size)
        return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(error, text.data(), n);
    error[n] = 0;
}

}  // namespace

// On success the caller owns *image and gives it back through q32pcx_free. On failure info and
// *image are left untouched.
int q32pcx_decode(const uint8_t *bytes, size_t size, int page, int pixels,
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

// The pointer leads into the handle's own vector, so it is good until q32pcx_free.
const uint8_t *q32pcx_pixels(void *image, size_t *size)
{
    DesktopImage *decoded = static_cast<DesktopImage *>(image);
    *size = decoded->pixels.size();
    return decoded->pixels.data();
}

// No length comes with it: the count is paletteEntries in the q32pcx_info filled by q32pcx_decode.
const uint8_t *q32pcx_palette(void *image)
{
    return static_cast<DesktopImage *>(image)->palette.data();
}

void q32pcx_free(void *image)
{
    delete static_cast<DesktopImage *>(image);
}

int q32pcx_encode(int form, int width, int height, const uint8_t *pixels, size_t size,
                           const uint8_t *palette, int paletteEntries, double xDpi, double yDpi,
                           const char *type, void **file, char *error, size_t errorSize)
{
    // A C caller cannot catch a C++ exception, so running out of memory becomes a 0 and a message.
    try {
        DesktopImage image;
        // Checked before the cast below: 0 to 3 are the values of DesktopForm.
        if (form < 0 || form > 3) {
            CopyError("unknown pixel form " + std::to_string(form), error, errorSize);
            return 0;
        }
        int dataType = 0;
        // A null or empty type leaves dataType at 0; a name that gives 0 is refused.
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
        // Copied, so the caller's buffer is not needed after the call.
        image.pixels.assign(pixels, pixels + size);
        // With a count outside 1 to 256 the image's palette stays empty; 256 entries copy 768
        // bytes.
        if (palette && paletteEntries > 0 && paletteEntries <= 256)
            image.palette.assign(palette, palette + 3 * paletteEntries);
        auto *bytes = new std::vector<uint8_t>;
        std::string why;
        // The vector passes to the caller on success alone; a refused image frees it here.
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

// Points into the handle's vector, so it is good until q32pcx_free_file.
const uint8_t *q32pcx_file_bytes(void *file, size_t *size)
{
    auto *bytes = static_cast<std::vector<uint8_t> *>(file);
    *size = bytes->size();
    return bytes->data();
}

// This handle is a byte vector, not a DesktopImage, so it must not be mixed up with the one
// q32pcx_free takes.
void q32pcx_free_file(void *file)
{
    delete static_cast<std::vector<uint8_t> *>(file);
}
