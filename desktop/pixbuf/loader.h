// The gdk-pixbuf loader's two halves, apart from gdk-pixbuf's module glue (io_q32pcx.cpp):
// the file's bytes to a pixbuf, a pixbuf to a PCX file's bytes. The fuzz target drives
// the first as gdk-pixbuf does.
#pragma once

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <cstdint>
#include <vector>

// The incremental load of one file: bytes arrive in pieces, the first four decide
// whether it is one of ours, the image is decoded when the last piece is in.
struct PixbufLoad {
    GdkPixbufModuleSizeFunc sizeFunc = nullptr;
    GdkPixbufModulePreparedFunc preparedFunc = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunc = nullptr;
    gpointer userData = nullptr;
    std::vector<uint8_t> bytes;
};

// A piece of the file; false with *error set when the file is not PCX or DCX or grows
// beyond what is read.
gboolean PixbufLoadPiece(PixbufLoad *load, const guchar *bytes, guint size, GError **error);

// The end of the file: the first page decoded through the module into a pixbuf handed
// to preparedFunc and updatedFunc, with the options x-dpi, y-dpi and q32pcx::pages.
gboolean PixbufLoadFinish(PixbufLoad *load, GError **error);

// The pixbuf as a PCX file (options: x-dpi, y-dpi, type with q32pcx's type names);
// without type 24-bit, or indexed where the pixbuf's colours fit.
gboolean PixbufToPcx(GdkPixbuf *pixbuf, gchar **keys, gchar **values, std::vector<uint8_t> *file,
                     GError **error);

// The option keys PixbufToPcx takes.
gboolean PixbufSaveOptionSupported(const gchar *key);
