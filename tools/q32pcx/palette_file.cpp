/*
 * Picks a reader by file extension and reduces what it finds to a list of RGB entries in file
 * order. GIMP text is read whole and parsed, while for an image only the palette in its ImageInfo
 * is copied and no row is read here. A step that fails leaves its reason in *error, and
 * LoadPaletteFile puts the option and path in front of it.
 */
#include "tools/q32pcx/palette_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/q32pcx/gimp_palette.h"
#include "tools/q32pcx/image_io.h"
#include "tools/q32pcx/pcx_io.h"

namespace {

std::string Extension(const std::string &path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return ext;
}

bool LoadGimpPalette(const std::string &path, Palette *palette, std::string *error)
{
    struct Close {
        void operator()(FILE *file) const { std::fclose(file); }
    };
    std::unique_ptr<FILE, Close> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        *error = "cannot open the palette: " + std::string(std::strerror(errno));
        return false;
    }
    // One byte more than the limit is asked for, so an oversized file shows itself without its
    // size being looked up.
    std::vector<char> text(gimpPaletteMaxBytes + 1);
    size_t size = std::fread(text.data(), 1, text.size(), file.get());
    if (std::ferror(file.get())) {
        *error = "cannot read the palette";
        return false;
    }
    if (size > gimpPaletteMaxBytes) {
        *error = "the palette file is larger than " + std::to_string(gimpPaletteMaxBytes) +
                 " bytes; a GIMP palette of 256 colours is far smaller";
        return false;
    }
    return ParseGimpPalette(text.data(), size, palette, error);
}

// On success count is 1 to 256: an indexed image without entries is refused like a true-colour
// one, and a larger count is cut.
bool TakeImagePalette(const ImageInfo &info, Palette *palette, std::string *error)
{
    if (info.form != PixelForm::Indexed8 || info.paletteCount < 1) {
        *error = std::string("the image has no palette (it is ") + PixelFormName(info.form) + ")";
        return false;
    }
    palette->count = info.paletteCount > 256 ? 256 : info.paletteCount;
    std::memcpy(palette->rgb, info.palette, 3 * (size_t)palette->count);
    return true;
}

}  // namespace

bool LoadPaletteFile(const PcxModule &module, const std::string &path, Palette *palette,
                     std::string *error)
{
    *palette = Palette{};
    std::string ext = Extension(path);
    bool loaded = false;
    if (ext == "gpl") {
        loaded = LoadGimpPalette(path, palette, error);
    } else if (ext == "pcx") {
        PcxSource source;
        FileFailure failure;
        // The module's last report is preferred, then the failure's own message, then a fixed
        // text.
        if (OpenPcxSource(module, path.c_str(), &source, &failure))
            loaded = TakeImagePalette(source.info, palette, error);
        else if (!failure.reports.empty())
            *error = "the module cannot read it: " + failure.reports.back().text;
        else
            *error = failure.message.empty() ? "the module cannot read it" : failure.message;
    } else if (ext == "png") {
#ifdef Q32PCX_WITH_PNG
        std::unique_ptr<RowReader> reader = OpenPngReader(path.c_str(), error);
        loaded = reader && TakeImagePalette(reader->info(), palette, error);
#else
        *error = "PNG is not available in this build";
#endif
    } else {
        *error = "a palette comes from a .gpl, .pcx or .png file";
    }
    // A branch that fails has to set *error first, since the prefix goes before whatever is there.
    if (!loaded)
        *error = "--palette " + path + ": " + *error;
    return loaded;
}
