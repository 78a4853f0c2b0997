// q32pcx view: each image in the terminal, scaled to fit it (never enlarged unless
// asked), under a title line with its brief description. The rows stream from the
// reader through the area-average scaler to the drawer, so memory does not grow with
// the image's height.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/batch/terminal.h"
#include "tools/q32pcx/cli/brief.h"
#include "tools/q32pcx/cli/commands.h"
#include "tools/q32pcx/cli/module_load.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/usage.h"
#include "tools/q32pcx/cli/view_draw.h"
#include "tools/q32pcx/convert/convert.h"
#include "tools/q32pcx/convert/convert_inputs.h"
#include "tools/q32pcx/image/area_scale.h"

namespace {

struct ViewOptions {
    std::string mode;   // --mode; empty: from the environment
    std::string width;  // --width N
    bool upscale = false;
    bool force = false;
};

// kitty where the terminal says it is one; else half blocks. Sixel is only asked for:
// a terminal cannot be trusted to say it draws it.
ViewMode ModeFromEnvironment()
{
    const char *term = std::getenv("TERM");
    if (std::getenv("KITTY_WINDOW_ID") || (term && std::strstr(term, "kitty")))
        return ViewMode::Kitty;
    return ViewMode::Blocks;
}

bool TrueColour()
{
    const char *colorterm = std::getenv("COLORTERM");
    return colorterm && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

// The size the image is drawn at, in pixels: within maxWidth x maxHeight (0: no bound),
// the aspect ratio kept, and no larger than the image unless upscale.
void FitSize(int width, int height, int maxWidth, int maxHeight, bool upscale, int *outWidth,
             int *outHeight)
{
    double scale = (double)maxWidth / width;
    if (maxHeight > 0 && (double)maxHeight / height < scale)
        scale = (double)maxHeight / height;
    if (!upscale && scale > 1)
        scale = 1;
    *outWidth = std::max(1, std::min(maxWidth, (int)(width * scale + 0.5)));
    *outHeight = std::max(1, (int)(height * scale + 0.5));
}

// The title of an image: the brief line of a PCX image from the module, the format and
// size of any other.
std::string Title(const PcxModule &module, const InputImage &image, Format format,
                  const ImageInfo &info)
{
    if (format == Format::Pcx || format == Format::Dcx) {
        HostImage host;
        FileFailure unidentified;
        FileData block{};
        bool known = IdentifyInputImage(module, image, &host, &unidentified) &&
                     HostCopyFileData(host.fileData, &block);
        HostReleaseImage(&host);
        HostTakeReports();
        if (known)
            return BriefLine(image, block, "");
    }
    const char *name = format == Format::Png ? "PNG" : "PNM";
    return BriefName(image) + ": " + name + " " + std::to_string(info.width) + "x" +
           std::to_string(info.height) + " " + PixelFormName(info.form);
}

struct Viewer {
    const PcxModule &module;
    ViewMode mode;
    bool truecolor;
    TerminalSize terminal;
    int widthAsked;  // --width N; 0 without it
    bool upscale;

    // The bounds of the drawing in pixels: half blocks are a pixel wide and two high a
    // cell; kitty and sixel take the cell's pixels, where the terminal gives them.
    void Bounds(int *maxWidth, int *maxHeight, int *cellWidth) const
    {
        int columns = widthAsked ? widthAsked : terminal.columns;
        int rows = std::max(1, terminal.rows - 2);  // the title, and the prompt after
        if (mode == ViewMode::Blocks) {
            *cellWidth = 1;
            *maxWidth = columns;
            *maxHeight = widthAsked ? 0 : rows * 2;
            return;
        }
        int cellX = terminal.pixelWidth > 0 ? terminal.pixelWidth / terminal.columns : 10;
        int cellY = terminal.pixelHeight > 0 ? terminal.pixelHeight / terminal.rows : 20;
        *cellWidth = std::max(1, cellX);
        *maxWidth = columns * *cellWidth;
        *maxHeight = widthAsked ? 0 : rows * std::max(1, cellY);
    }

    bool Draw(InputFile &file, const InputImage &image, FileFailure *failure)
    {
        ConvertSource source{&file, image};
        ConvertSettings settings;
        settings.reduce.depth8 = true;  // a picture on a screen: 8 bits a sample is plenty
        std::unique_ptr<AreaScaler> scaler;
        std::unique_ptr<ImageDrawer> drawer;
        auto start = [&](const ImageInfo &info) {
            int maxWidth, maxHeight, cellWidth, width, height;
            Bounds(&maxWidth, &maxHeight, &cellWidth);
            FitSize(info.width, info.height, maxWidth, maxHeight, upscale, &width, &height);
            PrintOut("%s\n", Title(module, image, source.format(), info).c_str());
            int columns = (width + cellWidth - 1) / cellWidth;
            drawer = MakeDrawer(mode, width, height, truecolor, columns, stdout);
            scaler = std::make_unique<AreaScaler>(
                info.width, info.height, width, height,
                [&](int, const uint8_t *rgb) { drawer->AddRow(rgb); });
            return true;
        };
        auto row = [&](const uint8_t *rgb) {
            scaler->AddRow(rgb);
            return true;
        };
        bool read = ReadRgbRows(module, source, settings, start, row, failure);
        if (drawer)
            drawer->Finish();
        return read;
    }
};

}  // namespace

int RunView(int argc, char **argv)
{
    SharedOptions shared = ToolDefaults();
    ViewOptions options;
    ParsedCommandLine line;
    CommandEnd code = ParseCommandLine("view", argc, argv,
                                       {{OptionId::Mode, StoreText(&options.mode)},
                                        {OptionId::Width, StoreText(&options.width)},
                                        {OptionId::Upscale, SetFlag(&options.upscale)},
                                        {OptionId::ViewForce, SetFlag(&options.force)}},
                                       &shared, &line);
    if (code)
        return *code;
    if (line.files.empty())
        return UsageError("view", "no file given");
    ViewMode mode = ModeFromEnvironment();
    if (options.mode == "blocks")
        mode = ViewMode::Blocks;
    else if (options.mode == "kitty")
        mode = ViewMode::Kitty;
    else if (options.mode == "sixel")
        mode = ViewMode::Sixel;
    else if (!options.mode.empty())
        return UsageError("view", "--mode is blocks, kitty or sixel, not '" + options.mode + "'");
    int width = 0;
    if (!options.width.empty()) {
        char *end = nullptr;
        long value = std::strtol(options.width.c_str(), &end, 10);
        if (*end || value < 1 || value > 10000)
            return UsageError("view", "--width takes a number of columns, 1 to 10000, not '" +
                                          options.width + "'");
        width = (int)value;
    }
    if (!IsTerminal(1) && !options.force)
        return UsageError("view", "standard output is not a terminal (--force draws anyway)");
    if (!EnableTerminalEscapes()) {
        std::fprintf(stderr, "q32pcx view: this console does not take virtual terminal "
                             "sequences, so it cannot draw images\n");
        return exitFileFailed;
    }
    ToolModule loaded;
    if (!loaded.Load(shared))
        return exitFileFailed;
    const PcxModule &module = loaded.get();
    Viewer viewer{module, mode, TrueColour(), TerminalSizeOf(1), width, options.upscale};
    FailureTally failed;
    for (const std::string &name : line.files) {
        InputFile file;
        for (const InputImage &image : SelectImages(name, true, 0, &file, &failed)) {
            FileFailure failure;
            if (!ConvertGuarded([&](FileFailure *into) { return viewer.Draw(file, image, into); },
                                &failure)) {
                std::fflush(stdout);
                failed.Tell(image.label(), failure);
            }
        }
    }
    return failed.count() ? exitFileFailed : exitSuccess;
}
