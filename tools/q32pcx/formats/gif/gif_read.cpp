// GIF files read through giflib's record interface (never DGifSlurp, which holds every
// frame): 87a and 89a, interlaced frames, local colour tables, transparency. Page N is
// frame N as a viewer shows it: the frames before it composed on the logical screen with
// their GIF89a disposal (keep, clear to transparent, restore what was under them). The
// first page of a file whose first frame covers its screen (what most tools write) is
// streamed line by line, or for an interlaced frame held as its indices; otherwise the
// screen is held whole (five bytes a pixel), bounded as held_frame.h says. The screen's size and every frame's rectangle are checked before
// anything is allocated. The page comes out indexed when one
// colour table covers every frame composed, RGB otherwise; a pixel left transparent is
// refused, as a PNG's transparency is.
#if defined(Q32PCX_WITH_GIF)

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

#include "tools/q32pcx/image/held_frame.h"
#include "tools/q32pcx/image/image_formats.h"

namespace {

// A frame may reach beyond its screen (viewers clip it), but not by more than this many
// times the screen's area: giflib decodes every pixel of a frame, clipped or not.
constexpr uint64_t frameAreaPerScreen = 4;

int ReadInput(GifFileType *gif, GifByteType *into, int length)
{
    return (int)fread(into, 1, (size_t)length, (FILE *)gif->UserData);
}

class GifFile {
public:
    ~GifFile()
    {
        int ignored;
        if (gif_)
            DGifCloseFile(gif_, &ignored);
        if (file_)
            fclose(file_);
    }
    bool Open(FILE *file, FileFailure *failure)
    {
        file_ = file;
        int code = 0;
        gif_ = DGifOpen(file, ReadInput, &code);
        if (!gif_)
            return Fail(code, failure);
        return true;
    }
    static bool Fail(int code, FileFailure *failure)
    {
        const char *text = GifErrorString(code);
        return FailInput(failure, std::string("damaged GIF file: ") + (text ? text : "giflib failed"));
    }
    bool Fail(FileFailure *failure) const { return Fail(gif_->Error, failure); }
    GifFileType *get() const { return gif_; }

private:
    FILE *file_ = nullptr;
    GifFileType *gif_ = nullptr;
};

// What a frame's graphic control extension says of it.
struct FrameControl {
    int disposal = 0;
    int transparent = -1;
};

bool SkipExtension(GifFileType *gif, FrameControl *control)
{
    int code = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        control->disposal = (block[1] >> 2) & 7;
        control->transparent = block[1] & 1 ? block[4] : -1;
    }
    while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

bool SkipImageData(GifFileType *gif)
{
    int codeSize = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

bool FrameAllowed(const GifFileType *gif, FileFailure *failure)
{
    const GifImageDesc &d = gif->Image;
    uint64_t area = (uint64_t)d.Width * (uint64_t)d.Height;
    uint64_t screen = (uint64_t)gif->SWidth * (uint64_t)gif->SHeight;
    if (d.Width < 1 || d.Height < 1 || d.Left < 0 || d.Top < 0 || area > frameAreaPerScreen * screen)
        return FailInput(failure, "damaged GIF file: a frame of " + std::to_string(d.Width) + " × " +
                                      std::to_string(d.Height) + " pixels at " + std::to_string(d.Left) + "," +
                                      std::to_string(d.Top) + " on a screen of " + std::to_string(gif->SWidth) +
                                      " × " + std::to_string(gif->SHeight));
    return true;
}

// The logical screen, composed frame after frame.
class Screen {
public:
    bool Allocate(int width, int height, FileFailure *failure)
    {
        width_ = width, height_ = height;
        if (!WholeFrameAllowed("GIF", (uint64_t)width, (uint64_t)height, 5, failure))
            return false;
        pixels_ = (size_t)width * (size_t)height;
        // calloc: what no frame covers costs nothing until it is looked at.
        rgb_.reset((uint8_t *)calloc(pixels_, 3));
        index_.reset((uint8_t *)calloc(pixels_, 1));
        opaque_.reset((uint8_t *)calloc(pixels_, 1));
        if (!rgb_ || !index_ || !opaque_)
            return FailInput(failure, "not enough memory for the GIF's screen");
        return true;
    }

    // Draws one frame (its rows in file order, interlaced or not) with its colour table;
    // false with *failure on a damaged frame.
    bool Draw(GifFileType *gif, const ColorMapObject *map, const FrameControl &control,
              FileFailure *failure);
    // Disposal of the frame just drawn, before the next one.
    void SaveUnder(const GifImageDesc &d);
    void Dispose(const GifImageDesc &d, int disposal);

    bool singleTable() const { return single_; }
    uint64_t Transparent() const
    {
        uint64_t count = 0;
        for (size_t p = 0; p < pixels_; ++p)
            count += !opaque_[p];
        return count;
    }
    void Put(HeldFrameReader *frame) const;

private:
    template <typename F> void ForClipped(const GifImageDesc &d, F each)
    {
        for (int y = d.Top; y < d.Top + d.Height && y < height_; ++y)
            for (int x = d.Left; x < d.Left + d.Width && x < width_; ++x)
                each((size_t)y * width_ + x);
    }

    struct Free {
        void operator()(uint8_t *p) const { free(p); }
    };
    int width_ = 0, height_ = 0;
    size_t pixels_ = 0;
    std::unique_ptr<uint8_t[], Free> rgb_, index_, opaque_;
    std::vector<uint8_t> savedRgb_, savedIndex_, savedOpaque_;  // under the last frame, for disposal 3
    std::vector<GifColorType> tableColours_;  // the first frame's, to compare the others with
    bool single_ = true;
};

bool Screen::Draw(GifFileType *gif, const ColorMapObject *map, const FrameControl &control,
                  FileFailure *failure)
{
    const GifImageDesc &d = gif->Image;
    std::vector<GifColorType> colours(map->Colors, map->Colors + map->ColorCount);
    if (tableColours_.empty())
        tableColours_ = colours;
    else if (colours.size() != tableColours_.size() ||
               memcmp(colours.data(), tableColours_.data(), colours.size() * sizeof(GifColorType)) != 0) {
        single_ = false;
    }
    std::vector<GifPixelType> line((size_t)d.Width);
    static const int passStart[4] = {0, 4, 2, 1}, passStep[4] = {8, 8, 4, 2};
    int pass = 0, y = 0;
    for (int row = 0; row < d.Height; ++row) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
            return GifFile::Fail(gif->Error, failure);
        int at = row;
        if (d.Interlace) {
            while (y >= d.Height && pass < 3)
                y = passStart[++pass];
            at = y;
            y += passStep[pass];
        }
        int sy = d.Top + at;
        if (sy >= height_)
            continue;
        for (int x = 0; x < d.Width && d.Left + x < width_; ++x) {
            int v = line[(size_t)x];
            if (v == control.transparent)
                continue;
            if (v >= map->ColorCount)
                return FailInput(failure, "damaged GIF file: colour index " + std::to_string(v) +
                                              " beyond its table of " + std::to_string(map->ColorCount) + " colours");
            size_t p = (size_t)sy * width_ + d.Left + x;
            rgb_[3 * p] = map->Colors[v].Red, rgb_[3 * p + 1] = map->Colors[v].Green, rgb_[3 * p + 2] = map->Colors[v].Blue;
            index_[p] = (uint8_t)v;
            opaque_[p] = 1;
        }
    }
    return true;
}

void Screen::SaveUnder(const GifImageDesc &d)
{
    savedRgb_.clear(), savedIndex_.clear(), savedOpaque_.clear();
    ForClipped(d, [&](size_t p) {
        savedRgb_.insert(savedRgb_.end(), &rgb_[3 * p], &rgb_[3 * p] + 3);
        savedIndex_.push_back(index_[p]);
        savedOpaque_.push_back(opaque_[p]);
    });
}

void Screen::Dispose(const GifImageDesc &d, int disposal)
{
    size_t i = 0;
    if (disposal == 2)
        ForClipped(d, [&](size_t p) { opaque_[p] = 0; });
    else if (disposal == 3)
        ForClipped(d, [&](size_t p) {
            memcpy(&rgb_[3 * p], &savedRgb_[3 * i], 3);
            index_[p] = savedIndex_[i];
            opaque_[p] = savedOpaque_[i++];
        });
}

void Screen::Put(HeldFrameReader *frame) const
{
    for (int y = 0; y < height_; ++y) {
        size_t from = (size_t)y * width_;
        if (single_)
            memcpy(frame->row(y), &index_[from], (size_t)width_);
        else
            memcpy(frame->row(y), &rgb_[3 * from], (size_t)width_ * 3);
    }
}

// Page 1 when its frame is the whole screen, line by line from giflib.
class GifLines : public RowReader {
public:
    GifLines(std::unique_ptr<GifFile> gif, const ColorMapObject *map, int transparent)
        : gif_(std::move(gif)), transparent_(transparent), colours_(map->ColorCount)
    {
        GifFileType *g = gif_->get();
        info_.width = g->SWidth;
        info_.height = g->SHeight;
        info_.form = PixelForm::Indexed8;
        info_.paletteCount = colours_ > 256 ? 256 : colours_;
        for (int i = 0; i < info_.paletteCount; ++i) {
            info_.palette[3 * i] = map->Colors[i].Red;
            info_.palette[3 * i + 1] = map->Colors[i].Green;
            info_.palette[3 * i + 2] = map->Colors[i].Blue;
        }
    }

    bool ReadRow(uint8_t *row) override
    {
        if (rowsRead_ >= info_.height)
            return FailInput(&failure_, "no more lines");
        if (!ReadLine(row, rowsRead_ + 1, &failure_))
            return false;
        ++rowsRead_;
        return true;
    }

    // The next line giflib gives (number: how messages name it), checked.
    bool ReadLine(uint8_t *row, int number, FileFailure *failure)
    {
        std::string line = " (line " + std::to_string(number) + ")";
        if (DGifGetLine(gif_->get(), row, info_.width) == GIF_ERROR) {
            gif_->Fail(failure);
            failure->message += line;
            return false;
        }
        for (int x = 0; x < info_.width; ++x) {
            if (row[x] == transparent_)
                return FailInput(failure, "the GIF image has transparent pixels" + line +
                                          ", which the tool does not carry: flatten it onto a background first");
            if (row[x] >= colours_)
                return FailInput(failure, "damaged GIF file: colour index " + std::to_string(row[x]) +
                                              " beyond its table of " + std::to_string(colours_) + " colours" + line);
        }
        return true;
    }

    // An interlaced frame: its lines in the order they come, into a frame held whole.
    std::unique_ptr<RowReader> HoldInterlaced(FileFailure *failure)
    {
        auto held = std::make_unique<HeldFrameReader>();
        if (!held->Allocate(info_, "interlaced GIF", failure))
            return nullptr;
        static const int passStart[4] = {0, 4, 2, 1}, passStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = passStart[pass]; y < info_.height; y += passStep[pass])
                if (!ReadLine(held->row(y), y + 1, failure))
                    return nullptr;
        return held;
    }

private:
    std::unique_ptr<GifFile> gif_;
    int transparent_;
    int colours_;
    int rowsRead_ = 0;
};

bool FillsScreen(const GifFileType *g, int page)
{
    const GifImageDesc &d = g->Image;
    return page == 1 && d.Left == 0 && d.Top == 0 && d.Width == g->SWidth && d.Height == g->SHeight;
}

bool ScreenAllowed(const GifFileType *gif, FileFailure *failure)
{
    if (!CheckImageSize(gif->SWidth, gif->SHeight, failure))
        return FailInput(failure, "damaged GIF file: " + failure->message);
    return true;
}

}  // namespace

std::unique_ptr<RowReader> OpenGifReader(FILE *file, int page, FileFailure *failure)
{
    auto owned = std::make_unique<GifFile>();
    GifFile &gif = *owned;
    if (!gif.Open(file, failure))
        return nullptr;
    GifFileType *g = gif.get();
    if (!ScreenAllowed(g, failure))
        return nullptr;
    Screen screen;
    FrameControl control;
    int frames = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(g, &type) == GIF_ERROR)
            return gif.Fail(failure), nullptr;
        if (type == TERMINATE_RECORD_TYPE) {
            FailInput(failure, frames == 0 ? "damaged GIF file: no image in it"
                                           : "the GIF file has " + std::to_string(frames) + " pages, no page " +
                                                 std::to_string(page));
            return nullptr;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            if (!SkipExtension(g, &control))
                return gif.Fail(failure), nullptr;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(g) == GIF_ERROR)
            return gif.Fail(failure), nullptr;
        if (!FrameAllowed(g, failure))
            return nullptr;
        const ColorMapObject *map = g->Image.ColorMap ? g->Image.ColorMap : g->SColorMap;
        if (!map) {
            FailInput(failure, "damaged GIF file: a frame without a colour table");
            return nullptr;
        }
        if (frames == 0 && FillsScreen(g, page)) {
            bool interlaced = g->Image.Interlace;
            auto lines = std::make_unique<GifLines>(std::move(owned), map, control.transparent);
            if (!interlaced)
                return lines;
            return lines->HoldInterlaced(failure);
        }
        if (++frames == 1 && !screen.Allocate(g->SWidth, g->SHeight, failure))
            return nullptr;
        GifImageDesc desc = g->Image;
        if (control.disposal == 3 && frames < page)
            screen.SaveUnder(desc);
        if (!screen.Draw(g, map, control, failure))
            return nullptr;
        if (frames == page)
            break;
        screen.Dispose(desc, control.disposal);
        control = FrameControl{};
    }
    if (uint64_t transparent = screen.Transparent()) {
        FailInput(failure, "the GIF image has " + std::to_string(transparent) +
                           " transparent pixels (its transparent colour, or the screen left uncovered), which the tool "
                           "does not carry: flatten it onto a background first");
        return nullptr;
    }
    ImageInfo info;
    info.width = g->SWidth;
    info.height = g->SHeight;
    const ColorMapObject *map = g->Image.ColorMap ? g->Image.ColorMap : g->SColorMap;
    if (screen.singleTable()) {
        info.form = PixelForm::Indexed8;
        info.paletteCount = map->ColorCount > 256 ? 256 : map->ColorCount;
        for (int i = 0; i < info.paletteCount; ++i) {
            info.palette[3 * i] = map->Colors[i].Red;
            info.palette[3 * i + 1] = map->Colors[i].Green;
            info.palette[3 * i + 2] = map->Colors[i].Blue;
        }
    } else {
        info.form = PixelForm::Rgb24;
    }
    auto held = std::make_unique<HeldFrameReader>();
    if (!held->Allocate(info, "GIF", failure))
        return nullptr;
    screen.Put(held.get());
    return held;
}

int CountGifPages(FILE *file, FileFailure *failure)
{
    GifFile gif;
    if (!gif.Open(file, failure))
        return 0;
    GifFileType *g = gif.get();
    if (!ScreenAllowed(g, failure))
        return 0;
    int frames = 0;
    FrameControl ignored;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(g, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            if (!SkipExtension(g, &ignored))
                break;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            // A frame that is damaged after its descriptor is still a page: it fails alone.
            if (DGifGetImageDesc(g) == GIF_ERROR)
                break;
            ++frames;
            if (!SkipImageData(g))
                break;
        }
    }
    if (frames == 0) {
        if (g->Error)
            gif.Fail(failure);
        else
            FailInput(failure, "damaged GIF file: no image in it");
    }
    return frames;
}

#endif  // Q32PCX_WITH_GIF
