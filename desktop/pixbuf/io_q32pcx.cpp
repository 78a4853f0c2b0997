// gdk-pixbuf's module glue: the entry points it looks up (fill_info, fill_vtable) and
// the callbacks of loading and saving, over desktop/pixbuf/loader.h.
#include <cstdio>
#include <new>

#include "desktop/pixbuf/loader.h"

namespace {

// Makes the context that gdk-pixbuf passes back to LoadIncrement and StopLoad. The nothrow form
// turns a failed allocation into a GError, as no exception may pass through C code.
gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError **error)
{
    PixbufLoad *load = new (std::nothrow) PixbufLoad;
    if (!load) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                            "not enough memory");
        return nullptr;
    }
    // Kept for PixbufLoadFinish; none of them is called while pieces are still arriving.
    load->sizeFunc = sizeFunc;
    load->preparedFunc = preparedFunc;
    load->updatedFunc = updatedFunc;
    load->userData = userData;
    return load;
}

gboolean LoadIncrement(gpointer context, const guchar *bytes, guint size, GError **error)
{
    return PixbufLoadPiece(static_cast<PixbufLoad *>(context), bytes, size, error);
}

// Ends the context's life whether or not the decoding succeeds, so it must not be used after this
// call.
gboolean StopLoad(gpointer context, GError **error)
{
    PixbufLoad *load = static_cast<PixbufLoad *>(context);
    gboolean done = PixbufLoadFinish(load, error);
    delete load;
    return done;
}

// The whole file is built in memory first, so a pixbuf that cannot be converted hands nothing to
// saveFunc, and a good one is handed over in one call.
gboolean SaveToCallback(GdkPixbufSaveFunc saveFunc, gpointer userData, GdkPixbuf *pixbuf,
                        gchar **keys, gchar **values, GError **error)
{
    std::vector<uint8_t> file;
    if (!PixbufToPcx(pixbuf, keys, values, &file, error))
        return FALSE;
    return saveFunc((const gchar *)file.data(), file.size(), error, userData);
}

gboolean SaveToFile(FILE *out, GdkPixbuf *pixbuf, gchar **keys, gchar **values, GError **error)
{
    std::vector<uint8_t> file;
    if (!PixbufToPcx(pixbuf, keys, values, &file, error))
        return FALSE;
    // A short count means that the write failed part of the way. The stream stays open, as it
    // belongs to the caller.
    if (fwrite(file.data(), 1, file.size(), out) != file.size()) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                            "cannot write the PCX file");
        return FALSE;
    }
    return TRUE;
}

// Versions 0 and 2 to 5 of a PCX header (manufacturer byte 10), and the DCX id.
GdkPixbufModulePattern signature[] = {
    {(char *)"\x0a\x05", nullptr, 100}, {(char *)"\x0a\x02", nullptr, 80},
    {(char *)"\x0a\x03", nullptr, 80},  {(char *)"\x0a\x04", nullptr, 80},
    {(char *)"\x0a ", (char *)" z", 60}, {(char *)"\xb1\x68\xde\x3a", nullptr, 100},
    {nullptr, nullptr, 0},
};
// Both lists end with a null pointer, since GdkPixbufFormat has no field for their length.
const gchar *mimeTypes[] = {"image/vnd.zbrush.pcx", "image/x-pcx", "image/x-dcx", nullptr};
const gchar *extensions[] = {"pcx", "dcx", nullptr};

}  // namespace

// Loading is offered through the three incremental callbacks alone; the load entry is not set
// here.
extern "C" G_MODULE_EXPORT void fill_vtable(GdkPixbufModule *module)
{
    module->begin_load = BeginLoad;
    module->stop_load = StopLoad;
    module->load_increment = LoadIncrement;
    module->save = SaveToFile;
    module->save_to_callback = SaveToCallback;
    module->is_save_option_supported = PixbufSaveOptionSupported;
}

// The fields point at string literals and static arrays, which stay valid after the return.
extern "C" G_MODULE_EXPORT void fill_info(GdkPixbufFormat *info)
{
    info->name = (gchar *)"pcx";
    info->signature = signature;
    info->description = (gchar *)"PCX image (PC Paintbrush), and DCX multi-page files";
    info->mime_types = (gchar **)mimeTypes;
    info->extensions = (gchar **)extensions;
    // WRITABLE announces the save callbacks set in fill_vtable; THREADSAFE tells gdk-pixbuf that
    // the module may be used from several threads.
    info->flags = GDK_PIXBUF_FORMAT_WRITABLE | GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = (gchar *)"other";
}
