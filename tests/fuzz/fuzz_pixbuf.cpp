// The gdk-pixbuf loader driven as gdk-pixbuf drives it: any bytes fed in pieces (their
// size from the input's length, 1 to 61), then the end of the file. Checked: the loader
// either fails with a message or hands over one pixbuf of the size it prepared, whose
// every byte is readable; the module (loaded from the build, as the loader loads it)
// leaves no block, lock or palette behind.
#include <cstring>

#include "desktop/pixbuf/loader.h"
#include "fuzz_support.h"

namespace {

struct Seen {
    int prepared = 0;
    unsigned checksum = 0;
};

void Prepared(GdkPixbuf *pixbuf, GdkPixbufAnimation *, gpointer user)
{
    Seen &seen = *static_cast<Seen *>(user);
    ++seen.prepared;
    const guchar *pixels = gdk_pixbuf_read_pixels(pixbuf);
    size_t bytes = gdk_pixbuf_get_byte_length(pixbuf);
    for (size_t i = 0; i < bytes; ++i)
        seen.checksum += pixels[i];
}

void Updated(GdkPixbuf *pixbuf, int x, int y, int width, int height, gpointer)
{
    fuzz::Check(x == 0 && y == 0 && width == gdk_pixbuf_get_width(pixbuf) &&
                    height == gdk_pixbuf_get_height(pixbuf),
                "the update is not the whole pixbuf");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::LeftBehindCheck leftBehind;
    Seen seen;
    PixbufLoad load;
    load.preparedFunc = &Prepared;
    load.updatedFunc = &Updated;
    load.userData = &seen;
    GError *error = nullptr;
    size_t piece = 1 + size % 61;
    bool ok = true;
    for (size_t at = 0; ok && at < size; at += piece)
        ok = PixbufLoadPiece(&load, data + at, (guint)(size - at < piece ? size - at : piece), &error);
    if (ok)
        ok = PixbufLoadFinish(&load, &error);
    if (ok) {
        fuzz::Check(error == nullptr && seen.prepared == 1, "a load without its pixbuf");
    } else {
        fuzz::Check(error != nullptr && error->message && *error->message, "a failure without a message");
        fuzz::Check(seen.prepared == 0, "a failed load handed over a pixbuf");
        g_error_free(error);
    }
    return 0;
}
