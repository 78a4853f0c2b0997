/*
 * Fills a Palette from a palette text file or from an image, through two entry points with
 * different rules. LoadPaletteFile picks the reader by the extension alone; for a PCX or PNG
 * without a palette of its own, it sends the rows through RgbRows into DistinctColours, which
 * gathers up to 256 colours. LoadIndexedPalette also takes text files by extension, but finds
 * images by their content and refuses one without a palette instead of counting its colours. Both
 * clear the palette before they load and share LoadPaletteText and TakeImagePalette.
 */
#include "tools/q32pcx/convert/palette_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/q32pcx/convert/convert_rows.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/path_name.h"
#include "tools/q32pcx/formats/palette/gimp_palette.h"
#include "tools/q32pcx/image/image_io.h"
#include "tools/q32pcx/formats/palette/palette_formats.h"
#include "tools/q32pcx/formats/pcx/pcx_io.h"
#include "tools/q32pcx/formats/input_file.h"

namespace {

// Lower case and without the dot, so that "inks.PAL" compares as "pal"; empty when ExtensionStart
// gives the end of the path.
std::string Extension(const std::string &path)
{
    size_t dot = ExtensionStart(path);
    return dot == path.size() ? std::string() : Lower(path.substr(dot + 1));
}

// The bytes of a palette file, at most paletteFileMaxBytes.
bool ReadPaletteBytes(const std::string &path, std::vector<char> *bytes, FileFailure *failure)
{
    struct Close {
        void operator()(FILE *file) const { std::fclose(file); }
    };
    // Closes the file on every return below; a unique_ptr does not call its deleter for a null
    // pointer, so a failed open needs no care.
    std::unique_ptr<FILE, Close> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return FailInput(failure, "cannot open the palette: " + std::string(std::strerror(errno)));
    // One byte more than the limit is asked for: a file of exactly paletteFileMaxBytes passes, and
    // a longer one shows itself by filling the extra byte.
    bytes->resize(paletteFileMaxBytes + 1);
    size_t size = std::fread(bytes->data(), 1, bytes->size(), file.get());
    if (std::ferror(file.get()))
        return FailInput(failure, "cannot read the palette: " + std::string(std::strerror(errno)));
    if (size > paletteFileMaxBytes)
        return FailInput(failure, "the palette file is larger than " +
                                      std::to_string(paletteFileMaxBytes) +
                                      " bytes; a palette of 256 colours is far smaller");
    bytes->resize(size);
    return true;
}

// The kind alone picks the parser; the content is not looked at to choose one, and the parser's
// failure goes to the caller as it is.
bool LoadPaletteText(const std::string &path, PaletteText kind, Palette *palette,
                     FileFailure *failure)
{
    std::vector<char> bytes;
    if (!ReadPaletteBytes(path, &bytes, failure))
        return false;
    const uint8_t *data = reinterpret_cast<const uint8_t *>(bytes.data());
    bool parsed = false;
    switch (kind) {
    case PaletteText::Gimp:
        parsed = ParseGimpPalette(bytes.data(), bytes.size(), palette, failure);
        break;
    case PaletteText::Jasc:
        parsed = ParsePalFile(data, bytes.size(), palette, failure);
        break;
    case PaletteText::Act:
        parsed = ParseActFile(data, bytes.size(), palette, failure);
        break;
    }
    return parsed;
}

// The distinct colours of an image in the order they first appear, row by row: the
// palette of a strip of colours (ImageMagick's -unique-colors) or of any image of at
// most 256 colours. Every colour is counted (a bit for each of 2^24), so that a refusal
// can say how many there are.
class DistinctColours {
public:
    // One bit a colour, 64 to a word: 2^24 / 64 = 262,144 words, or 2 MB, whatever the size of the
    // image.
    DistinctColours() : seen_(1 << 24 >> 6) {}
    void AddRow(const uint8_t *rgb, int width)
    {
        for (int x = 0; x < width; ++x, rgb += 3) {
            uint32_t colour = (uint32_t)rgb[0] << 16 | rgb[1] << 8 | rgb[2];
            // The colour (0, 1, 2) is 258: word 258 >> 6 = 4, bit 258 & 63 = 2. The 1 is widened
            // before the shift, which can reach 63.
            uint64_t bit = (uint64_t)1 << (colour & 63);
            if (seen_[colour >> 6] & bit)
                continue;
            seen_[colour >> 6] |= bit;
            // Past 256 colours nothing more is stored, but count_ goes on for the message in Take.
            if (count_ < 256)
                std::memcpy(palette_.rgb + 3 * count_, rgb, 3);
            ++count_;
        }
    }
    // On a refusal *palette is left untouched. AddRow does not keep palette_.count up to date, so
    // the count is set here, once it is known to fit.
    bool Take(Palette *palette, FileFailure *failure) const
    {
        if (count_ > 256)
            return FailInput(failure, "the image has " + std::to_string(count_) +
                                          " colours; a palette holds at most 256 (reduce it "
                                          "first with --colors)");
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
        // A copy of the source's description with only the form changed, so the width stays and
        // RowBytes gives the size of a converted row.
        rgb_ = source;
        rgb_.form = PixelForm::Rgb24;
        converter_ = std::make_unique<RowConverter>(source_, rgb_);
        row_.resize(RowBytes(rgb_));
    }
    // The result is either the caller's own row or row_, so it holds only until the next call or
    // until the caller refills its row.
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
    // Grey and RGB images, and indexed ones without entries, leave the palette untouched. The
    // false is no failure yet: one caller goes on to count colours, the other refuses the image.
    if (info.form != PixelForm::Indexed8 || info.paletteCount < 1)
        return false;
    palette->count = info.paletteCount > 256 ? 256 : info.paletteCount;
    std::memcpy(palette->rgb, info.palette, 3 * (size_t)palette->count);
    return true;
}

// The module's failure to read a PCX file told in one line: its last report, else the
// tool's own text.
bool ModuleFailure(FileFailure *failure)
{
    // The text is put together before *failure is reset, since it comes from the fields the reset
    // clears. The old reports are dropped with them.
    std::string text = !failure->reports.empty()
                           ? "the module cannot read it: " + failure->reports.back().text
                       : failure->message.empty() ? "the module cannot read it"
                                                  : failure->message;
    *failure = FileFailure{};
    return FailInput(failure, text);
}

bool PcxPalette(const PcxModule &module, const std::string &path, Palette *palette,
                FileFailure *failure)
{
    PcxSource source;
    auto moduleError = [&] { return ModuleFailure(failure); };
    if (!OpenPcxSource(module, path.c_str(), &source, failure))
        return moduleError();
    // The palette is taken without reading a row, so entries that no pixel uses are kept and the
    // indices stay those of the file.
    if (TakeImagePalette(source.info, palette))
        return true;
    DistinctColours colours;
    RgbRows rgb(source.info);
    int width = source.info.width;
    // The rows are counted as RGB whatever form the file has. If reading fails midway, the colours
    // found so far are dropped with the local object.
    if (!ReadPcxRows(module, &source, [&](const uint8_t *row) {
            colours.AddRow(rgb.Convert(row), width);
            return true;
        }, failure))
        return moduleError();
    return colours.Take(palette, failure);
}

bool PngPalette(const std::string &path, Palette *palette, FileFailure *failure)
{
    std::unique_ptr<RowReader> reader = OpenPngReader(path.c_str(), failure, true);
    if (!reader)
        return false;
    if (TakeImagePalette(reader->info(), palette))
        return true;
    DistinctColours colours;
    RgbRows rgb(reader->info());
    // Holds a row in the file's own form; RgbRows keeps a separate buffer for the converted one.
    std::vector<uint8_t> row(RowBytes(reader->info()));
    for (int y = 0; y < reader->info().height; ++y) {
        // ReadRow is not handed the failure, so the reader's own is copied out.
        if (!reader->ReadRow(row.data())) {
            *failure = reader->failure();
            return false;
        }
        colours.AddRow(rgb.Convert(row.data()), reader->info().width);
    }
    return colours.Take(palette, failure);
}

}  // namespace

bool LoadPaletteFile(const PcxModule &module, const std::string &path, Palette *palette,
                     FileFailure *failure)
{
    *palette = Palette{};
    std::string ext = Extension(path);
    // The reason is gathered apart so that the last line can put the option and the path before
    // it. Only its message goes on to the caller.
    FileFailure why;
    bool loaded = false;
    PaletteText kind;
    if (PaletteTextOfExtension(ext, &kind))
        loaded = LoadPaletteText(path, kind, palette, &why);
    else if (ext == "pcx")
        loaded = PcxPalette(module, path, palette, &why);
    else if (ext == "png")
        loaded = PngPalette(path, palette, &why);
    else
        FailInput(&why, "a palette comes from a .gpl, .pal, .act, .pcx or .png file");
    return loaded || FailInput(failure, "--palette " + path + ": " + why.message);
}

namespace {

// The image of a PCX, PNG or DCX file (page of it; 0 for the first), opened to look at
// its palette.
bool IndexedImagePalette(const PcxModule &module, const std::string &path, int page,
                         Palette *palette, FileFailure *failure)
{
    // The branches below go by the format found on opening, so an image with a misleading
    // extension is still read as what it is.
    InputFile file;
    if (!file.Open(path, false, failure))
        return false;
    // A note does not stop the load: it is told under the path the user gave, and the work goes
    // on.
    if (!file.note().empty())
        TellFailure(path, file.note());
    ImageInfo info;
    std::unique_ptr<RowReader> reader;
    PcxSource source;
    if (file.format() == Format::Png) {
        if (!(reader = OpenPngReader(file.path().c_str(), failure, true)))
            return false;
        info = reader->info();
    } else if (file.format() == Format::Pcx || file.format() == Format::Dcx) {
        std::vector<InputImage> images;
        InputImage image;
        image.path = file.path();
        image.name = path;
        if (file.format() == Format::Dcx) {
            if (!ListInputImages(file.path(), path, &images, failure))
                return false;
            // Pages count from 1, and 0 stands for the first, so 0 and 1 both take images[0]. Of a
            // file with 3 pages, page 4 is refused as "has 3 pages, no page 4".
            int wanted = page ? page : 1;
            if (wanted > (int)images.size())
                return FailInput(failure, "has " + std::to_string(images.size()) +
                                              " pages, no page " + std::to_string(wanted));
            image = images[(size_t)wanted - 1];
            // The listing can succeed with an error noted on a page. Only the wanted page's error
            // counts, so a damaged neighbour does not matter.
            if (!image.error.empty())
                return FailInput(failure, image.error);
        } else if (page > 1) {
            // Pages 0 and 1 both pass for a plain PCX, whose one image is page 1.
            return FailInput(failure,
                             "is no DCX file: it holds one image, not page " + std::to_string(page));
        }
        if (!OpenPcxSource(module, image, &source, failure))
            return ModuleFailure(failure);
        info = source.info;
    } else {
        return FailInput(failure, "holds no palette: a palette comes from a PCX, DCX or PNG "
                                  "image or a .gpl, .pal or .act file");
    }
    // Only the image's description decides, and no row is read: an RGB image of two colours is
    // refused here, while LoadPaletteFile would collect both.
    if (TakeImagePalette(info, palette))
        return true;
    return FailInput(failure, std::string("has no palette (it is ") + PixelFormName(info.form) + ")");
}

}  // namespace

// Failures go out without the option's name and the path that LoadPaletteFile puts before its own.
bool LoadIndexedPalette(const PcxModule &module, const std::string &path, int page,
                        Palette *palette, FileFailure *failure)
{
    *palette = Palette{};
    PaletteText kind;
    if (PaletteTextOfExtension(Extension(path), &kind))
        return LoadPaletteText(path, kind, palette, failure);
    return IndexedImagePalette(module, path, page, palette, failure);
}
