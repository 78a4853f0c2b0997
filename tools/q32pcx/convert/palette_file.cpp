#include "tools/q32pcx/convert/palette_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/q32pcx/convert/convert_rows.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/formats/palette/gimp_palette.h"
#include "tools/q32pcx/image/image_io.h"
#include "tools/q32pcx/formats/palette/palette_formats.h"
#include "tools/q32pcx/formats/pcx/pcx_io.h"
#include "tools/q32pcx/formats/input_file.h"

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

// The bytes of a palette file, at most paletteFileMaxBytes.
bool ReadPaletteBytes(const std::string &path, std::vector<char> *bytes, std::string *error)
{
    struct Close {
        void operator()(FILE *file) const { std::fclose(file); }
    };
    std::unique_ptr<FILE, Close> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        *error = "cannot open the palette: " + std::string(std::strerror(errno));
        return false;
    }
    bytes->resize(paletteFileMaxBytes + 1);
    size_t size = std::fread(bytes->data(), 1, bytes->size(), file.get());
    if (std::ferror(file.get())) {
        *error = "cannot read the palette: " + std::string(std::strerror(errno));
        return false;
    }
    if (size > paletteFileMaxBytes) {
        *error = "the palette file is larger than " + std::to_string(paletteFileMaxBytes) +
                 " bytes; a palette of 256 colours is far smaller";
        return false;
    }
    bytes->resize(size);
    return true;
}

bool LoadPaletteText(const std::string &path, PaletteText kind, Palette *palette, std::string *error)
{
    std::vector<char> bytes;
    if (!ReadPaletteBytes(path, &bytes, error))
        return false;
    const uint8_t *data = reinterpret_cast<const uint8_t *>(bytes.data());
    FileFailure unread;
    bool read = false;
    switch (kind) {
    case PaletteText::Gimp:
        read = ParseGimpPalette(bytes.data(), bytes.size(), palette, &unread);
        break;
    case PaletteText::Jasc:
        read = ParsePalFile(data, bytes.size(), palette, &unread);
        break;
    case PaletteText::Act:
        read = ParseActFile(data, bytes.size(), palette, &unread);
        break;
    }
    if (!read)
        *error = unread.message;
    return read;
}

// The distinct colours of an image in the order they first appear, row by row: the
// palette of a strip of colours (ImageMagick's -unique-colors) or of any image of at
// most 256 colours. Every colour is counted (a bit for each of 2^24), so that a refusal
// can say how many there are.
class DistinctColours {
public:
    DistinctColours() : seen_(1 << 24 >> 6) {}
    void AddRow(const uint8_t *rgb, int width)
    {
        for (int x = 0; x < width; ++x, rgb += 3) {
            uint32_t colour = (uint32_t)rgb[0] << 16 | rgb[1] << 8 | rgb[2];
            uint64_t bit = (uint64_t)1 << (colour & 63);
            if (seen_[colour >> 6] & bit)
                continue;
            seen_[colour >> 6] |= bit;
            if (count_ < 256)
                std::memcpy(palette_.rgb + 3 * count_, rgb, 3);
            ++count_;
        }
    }
    bool Take(Palette *palette, std::string *error) const
    {
        if (count_ > 256) {
            *error = "the image has " + std::to_string(count_) +
                     " colours; a palette holds at most 256 (reduce it first with --colors)";
            return false;
        }
        *palette = palette_;
        palette->count = (int)count_;
        return true;
    }

private:
    std::vector<uint64_t> seen_;
    int64_t count_ = 0;
    Palette palette_;
};

// RGB rows of any image, for DistinctColours.
class RgbRows {
public:
    explicit RgbRows(const ImageInfo &source) : source_(source)
    {
        rgb_ = source;
        rgb_.form = PixelForm::Rgb24;
        converter_ = std::make_unique<RowConverter>(source_, rgb_);
        row_.resize(RowBytes(rgb_));
    }
    const uint8_t *Convert(const uint8_t *row)
    {
        if (converter_->identity())
            return row;
        converter_->Convert(row, row_.data());
        return row_.data();
    }

private:
    ImageInfo source_, rgb_;
    std::unique_ptr<RowConverter> converter_;
    std::vector<uint8_t> row_;
};

// An image with a palette gives it in file order.
bool TakeImagePalette(const ImageInfo &info, Palette *palette)
{
    if (info.form != PixelForm::Indexed8 || info.paletteCount < 1)
        return false;
    palette->count = info.paletteCount > 256 ? 256 : info.paletteCount;
    std::memcpy(palette->rgb, info.palette, 3 * (size_t)palette->count);
    return true;
}

bool PcxPalette(const PcxModule &module, const std::string &path, Palette *palette, std::string *error)
{
    PcxSource source;
    FileFailure failure;
    auto moduleError = [&] {
        if (!failure.reports.empty())
            *error = "the module cannot read it: " + failure.reports.back().text;
        else
            *error = failure.message.empty() ? "the module cannot read it" : failure.message;
        return false;
    };
    if (!OpenPcxSource(module, path.c_str(), &source, &failure))
        return moduleError();
    if (TakeImagePalette(source.info, palette))
        return true;
    DistinctColours colours;
    RgbRows rgb(source.info);
    int width = source.info.width;
    if (!ReadPcxRows(module, &source, [&](const uint8_t *row) {
            colours.AddRow(rgb.Convert(row), width);
            return true;
        }, &failure))
        return moduleError();
    return colours.Take(palette, error);
}

bool PngPalette(const std::string &path, Palette *palette, std::string *error)
{
    FileFailure unread;
    std::unique_ptr<RowReader> reader = OpenPngReader(path.c_str(), &unread, true);
    if (!reader) {
        *error = unread.message;
        return false;
    }
    if (TakeImagePalette(reader->info(), palette))
        return true;
    DistinctColours colours;
    RgbRows rgb(reader->info());
    std::vector<uint8_t> row(RowBytes(reader->info()));
    for (int y = 0; y < reader->info().height; ++y) {
        if (!reader->ReadRow(row.data())) {
            *error = reader->failure().message;
            return false;
        }
        colours.AddRow(rgb.Convert(row.data()), reader->info().width);
    }
    return colours.Take(palette, error);
}

}  // namespace

bool LoadPaletteFile(const PcxModule &module, const std::string &path, Palette *palette,
                     std::string *error)
{
    *palette = Palette{};
    std::string ext = Extension(path);
    bool loaded = false;
    PaletteText kind;
    if (PaletteTextOfExtension(ext, &kind)) {
        loaded = LoadPaletteText(path, kind, palette, error);
    } else if (ext == "pcx") {
        loaded = PcxPalette(module, path, palette, error);
    } else if (ext == "png") {
        loaded = PngPalette(path, palette, error);
    } else {
        *error = "a palette comes from a .gpl, .pal, .act, .pcx or .png file";
    }
    if (!loaded)
        *error = "--palette " + path + ": " + *error;
    return loaded;
}

namespace {

// The image of a PCX, PNG or DCX file (page of it; 0 for the first), opened to look at
// its palette.
bool IndexedImagePalette(const PcxModule &module, const std::string &path, int page,
                         Palette *palette, std::string *error)
{
    InputFile file;
    if (!file.Open(path, false, error))
        return false;
    if (!file.note().empty())
        TellFailure(path, file.note());
    ImageInfo info;
    std::unique_ptr<RowReader> reader;
    PcxSource source;
    FileFailure failure;
    if (file.format() == Format::Png) {
        FileFailure unread;
        if (!(reader = OpenPngReader(file.path().c_str(), &unread, true))) {
            *error = unread.message;
            return false;
        }
        info = reader->info();
    } else if (file.format() == Format::Pcx || file.format() == Format::Dcx) {
        std::vector<InputImage> images;
        InputImage image;
        image.path = file.path();
        image.name = path;
        if (file.format() == Format::Dcx) {
            FileFailure damaged;
            if (!ListInputImages(file.path(), path, &images, &damaged)) {
                *error = damaged.message;
                return false;
            }
            int wanted = page ? page : 1;
            if (wanted > (int)images.size()) {
                *error = "has " + std::to_string(images.size()) + " pages, no page " +
                         std::to_string(wanted);
                return false;
            }
            image = images[(size_t)wanted - 1];
            if (!image.error.empty()) {
                *error = image.error;
                return false;
            }
        } else if (page > 1) {
            *error = "is no DCX file: it holds one image, not page " + std::to_string(page);
            return false;
        }
        if (!OpenPcxSource(module, image, &source, &failure)) {
            *error = !failure.reports.empty() ? "the module cannot read it: " + failure.reports.back().text
                     : failure.message.empty() ? "the module cannot read it" : failure.message;
            return false;
        }
        info = source.info;
    } else {
        *error = "holds no palette: a palette comes from a PCX, DCX or PNG image or a .gpl, "
                 ".pal or .act file";
        return false;
    }
    if (TakeImagePalette(info, palette))
        return true;
    *error = std::string("has no palette (it is ") + PixelFormName(info.form) + ")";
    return false;
}

}  // namespace

bool LoadIndexedPalette(const PcxModule &module, const std::string &path, int page,
                        Palette *palette, std::string *error)
{
    *palette = Palette{};
    PaletteText kind;
    if (PaletteTextOfExtension(Extension(path), &kind))
        return LoadPaletteText(path, kind, palette, error);
    return IndexedImagePalette(module, path, page, palette, error);
}
