/*
 * Turns a PCX or DCX file into a pixbuf and a pixbuf into a PCX file, with DesktopImage as the
 * form between the two. Loading gathers the pieces in PixbufLoad, checks the kind early and
 * decodes at the end, when the callbacks get the finished pixbuf. Saving reads the options first,
 * then copies the pixels, picks a data type if none was named, and encodes. Failures come back as
 * FALSE with a GError set, and failed allocations of the byte buffers are caught and reported the
 * same way.
 */
#include "desktop/pixbuf/loader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "desktop/core/decode.h"
#include "desktop/core/encode.h"

namespace {

// The most of a file that is taken in: a PCX file's positions address 2 GB, and the
// decoded image is bounded much lower anyway.
constexpr size_t maxFileBytes = size_t(1) << 30;

void SetError(GError **error, GdkPixbufError code, const std::string &text)
{
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, text.c_str());
}

// gdk-pixbuf options are strings and it keeps its own copy, so the local text may go.
void SetNumberOption(GdkPixbuf *pixbuf, const char *key, long value)
{
    std::string text = std::to_string(value);
    gdk_pixbuf_set_option(pixbuf, key, text.c_str());
}

// The image as a new RGB pixbuf; nullptr when gdk-pixbuf cannot allocate it.
GdkPixbuf *PixbufOf(const DesktopImage &image)
{
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, image.width, image.height);
    if (!pixbuf)
        return nullptr;
    // The row stride is passed on because gdk-pixbuf may pad its rows: 5 RGB pixels take 15 bytes,
    // but the rows can start 16 apart.
    DesktopToRgb(image, gdk_pixbuf_get_pixels(pixbuf), (size_t)gdk_pixbuf_get_rowstride(pixbuf));
    // A resolution of 0 is unknown, so both options are left out unless both values are known.
    if (image.xDpi > 0 && image.yDpi > 0) {
        SetNumberOption(pixbuf, "x-dpi", std::lround(image.xDpi));
        SetNumberOption(pixbuf, "y-dpi", std::lround(image.yDpi));
    }
    SetNumberOption(pixbuf, "q32pcx::pages", image.pages);
    return pixbuf;
}

// The pixbuf's pixels as an RGB image; false when a pixel is not opaque.
bool ImageOf(GdkPixbuf *pixbuf, DesktopImage *image, std::string *why)
{
    int channels = gdk_pixbuf_get_n_channels(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (alpha ? 4 : 3)) {
        *why = "only 8-bit RGB and RGBA pixbufs are written";
        return false;
    }
    image->width = gdk_pixbuf_get_width(pixbuf);
    image->height = gdk_pixbuf_get_height(pixbuf);
    image->form = DesktopForm::Rgb24;
    // Must come before the resize below: it bounds 3 * width * height to 1 GiB and sets *why
    // itself.
    if (!DesktopImageFits(image->width, image->height, why))
        return false;
    const guchar *pixels = gdk_pixbuf_read_pixels(pixbuf);
    size_t stride = (size_t)gdk_pixbuf_get_rowstride(pixbuf);
    image->pixels.resize(3 * (size_t)image->width * (size_t)image->height);
    uint8_t *out = image->pixels.data();
    for (int y = 0; y < image->height; ++y) {
        // Each row starts from the stride, because padding may follow the last pixel. The output
        // has no padding, so out simply runs on from row to row.
        const guchar *in = pixels + (size_t)y * stride;
        for (int x = 0; x < image->width; ++x, in += channels, out += 3) {
            if (alpha && in[3] != 255) {
                *why = "a PCX file holds no transparency, and pixel " + std::to_string(x) + "," +
                       std::to_string(y) + " is not opaque";
                return false;
            }
            memcpy(out, in, 3);
        }
    }
    return true;
}

// Takes a plain number from 1 to 65535 and leaves *dpi alone otherwise.
bool DpiOption(const char *value, double *dpi)
{
    char *end = nullptr;
    double number = std::strtod(value, &end);
    // The whole text must be used up: "300" passes, "300dpi" stops at the d and is refused. The
    // range test is negated as a whole so that a NaN, which fails every comparison, is refused
    // too.
    if (end == value || *end || !(number >= 1 && number <= 65535))
        return false;
    *dpi = number;
    return true;
}

}  // namespace

gboolean PixbufLoadPiece(PixbufLoad *load, const guchar *bytes, guint size, GError **error)
{
    // Written as a subtraction so that the sum cannot overflow. The stored size never passes
    // maxFileBytes, so the difference does not wrap either.
    if (size > maxFileBytes - load->bytes.size()) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                 "the file is larger than 1 GiB, more than is read");
        return FALSE;
    }
    // The size before this piece tells whether the first four bytes were already there. Pieces of
    // 1, 2 and 5 bytes start at 0, 1 and 3 and are all checked; the next starts at 8 and is not.
    // Too few bytes to tell is no error yet.
    size_t before = load->bytes.size();
    try {
        load->bytes.insert(load->bytes.end(), bytes, bytes + size);
    } catch (const std::bad_alloc &) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory");
        return FALSE;
    }
    // Decided once, as soon as the first bytes are in.
    if (before < 4 && DesktopKindOf(load->bytes.data(), load->bytes.size()) == DesktopKind::Other) {
        SetError(error, GDK_PIXBUF_ERROR_UNKNOWN_TYPE, "not a PCX or DCX file");
        return FALSE;
    }
    return TRUE;
}

gboolean PixbufLoadFinish(PixbufLoad *load, GError **error)
{
    // No more bytes will come, so a kind still undecided is now an error.
    if (DesktopKindOf(load->bytes.data(), load->bytes.size()) == DesktopKind::NeedMore) {
        SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "the file is too short to be a PCX file");
        return FALSE;
    }
    DesktopImage image;
    std::string why;
    if (!DesktopDecode(load->bytes.data(), load->bytes.size(), 0, true, &image, &why)) {
        // The error code is chosen by the text of the message, so this comparison depends on the
        // exact wording.
        SetError(error,
                 why == "not enough memory" ? GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY
                                            : GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                 why);
        return FALSE;
    }
    // Swapping with an empty vector gives the memory back, where clear() would keep it. It is done
    // before the pixbuf is allocated, so that file and pixbuf are not held together.
    std::vector<uint8_t>().swap(load->bytes);
    // Copies, because sizeFunc may change them. A zero ends the load below; any other change has
    // no effect on the pixbuf, which keeps the image's size.
    int width = image.width, height = image.height;
    if (load->sizeFunc) {
        load->sizeFunc(&width, &height, load->userData);
        if (width == 0 || height == 0)  // the caller wants the size only
            return TRUE;
    }
    GdkPixbuf *pixbuf = PixbufOf(image);
    if (!pixbuf) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                 "not enough memory for a pixbuf of " + std::to_string(image.width) + " x " +
                     std::to_string(image.height) + " pixels");
        return FALSE;
    }
    // The pixbuf is announced before it is reported as updated. Its pixels are already complete,
    // so one update covers the whole area.
    if (load->preparedFunc)
        load->preparedFunc(pixbuf, nullptr, load->userData);
    if (load->updatedFunc)
        load->updatedFunc(pixbuf, 0, 0, image.width, image.height, load->userData);
    // Drops the reference from gdk_pixbuf_new; a callback that wants to keep the pixbuf holds its
    // own.
    g_object_unref(pixbuf);
    return TRUE;
}

// These keys must stay in step with those handled in PixbufToPcx.
gboolean PixbufSaveOptionSupported(const gchar *key)
{
    return g_strcmp0(key, "x-dpi") == 0 || g_strcmp0(key, "y-dpi") == 0 ||
           g_strcmp0(key, "type") == 0;
}

gboolean PixbufToPcx(GdkPixbuf *pixbuf, gchar **keys, gchar **values, std::vector<uint8_t> *file,
                     GError **error)
{
    DesktopImage image;
    int dataType = 0;
    // keys may be null, and a null entry ends the list; values runs parallel to it. A key not
    // known here is passed over without an error.
    for (int i = 0; keys && keys[i]; ++i) {
        const char *key = keys[i], *value = values[i];
        bool ok = true;
        if (g_strcmp0(key, "x-dpi") == 0)
            ok = DpiOption(value, &image.xDpi);
        else if (g_strcmp0(key, "y-dpi") == 0)
            ok = DpiOption(value, &image.yDpi);
        else if (g_strcmp0(key, "type") == 0)
            ok = (dataType = DesktopDataTypeNamed(value)) != 0;
        if (!ok) {
            SetError(error, GDK_PIXBUF_ERROR_BAD_OPTION,
                     std::string("PCX option ") + key + " cannot be '" + value +
                         (g_strcmp0(key, "type") == 0
                              ? "' (truecolor24, hicolor16, indexed256, gray256, indexed16, "
                                "blackwhite)"
                              : "' (dots per inch, 1 to 65535)"));
            return FALSE;
        }
    }
    std::string why;
    try {
        if (!ImageOf(pixbuf, &image, &why)) {
            SetError(error, GDK_PIXBUF_ERROR_FAILED, why);
            return FALSE;
        }
        // 0 can only mean that no type was given, since a name that yields 0 was refused above.
        if (dataType == 0)
            dataType = DesktopChosenDataType(image, true);
    } catch (const std::bad_alloc &) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory");
        return FALSE;
    }
    if (!DesktopEncode(image, dataType, file, &why)) {
        SetError(error, GDK_PIXBUF_ERROR_FAILED, why);
        return FALSE;
    }
    return TRUE;
}
