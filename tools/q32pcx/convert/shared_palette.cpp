#include "tools/q32pcx/convert/shared_palette.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/q32pcx/batch/worker_environment.h"
#include "tools/q32pcx/batch/workers.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/scratch_directory.h"

namespace {

// What the tool hands its Windows workers: the scratch directory of pass one, the
// palette (hexadecimal RGB) of pass two.
const char countsVariable[] = "Q32PCX_SHARED_COUNTS";
const char paletteVariable[] = "Q32PCX_SHARED_PALETTE";

// The colours of one input, every page of a DCX file in order, into *histogram; false
// when one could not be read (told on stderr).
bool CountInput(const PcxModule &module, const std::string &in, const RunOptions &options,
                const ConvertSettings &settings, ColourHistogram *histogram)
{
    InputFile own;
    InputFile *file = KeptOr(options, in, &own);
    FailureTally failed;
    for (const InputImage &image : SelectImages(in, false, options.page, file, &failed)) {
        ConvertSource source{file, image};
        FileFailure failure;
        auto count = [&](FileFailure *into) {
            return CountImageColours(module, source, settings, histogram, into);
        };
        if (!ConvertGuarded(count, &failure))
            failed.Tell(image.label(), failure);
    }
    return failed.count() == 0;
}

void Merge(const ColourHistogram &input, ColourHistogram *set)
{
    input.ForEach([set](uint32_t colour, uint32_t pixels) { set->AddColour(colour, pixels); });
}

// A histogram between a worker and the tool: its colours in ForEach's order, each as
// four little-endian bytes of 0xRRGGBB and four of pixels, so that the tool merges them
// in the order the tool itself would.
struct CloseFile {
    void operator()(FILE *file) const { std::fclose(file); }
};

bool WriteHistogram(const std::string &path, const ColourHistogram &histogram)
{
    std::unique_ptr<FILE, CloseFile> file(std::fopen(path.c_str(), "wb"));
    if (!file)
        return false;
    bool sound = true;
    histogram.ForEach([&](uint32_t colour, uint32_t pixels) {
        unsigned char bytes[8];
        for (int i = 0; i < 4; ++i) {
            bytes[i] = (unsigned char)(colour >> (8 * i));
            bytes[4 + i] = (unsigned char)(pixels >> (8 * i));
        }
        sound = sound && std::fwrite(bytes, 1, sizeof bytes, file.get()) == sizeof bytes;
    });
    return std::fflush(file.get()) == 0 && sound;
}

bool MergeHistogramFile(const std::string &path, ColourHistogram *set)
{
    std::unique_ptr<FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return false;
    unsigned char bytes[8];
    size_t got;
    while ((got = std::fread(bytes, 1, sizeof bytes, file.get())) == sizeof bytes) {
        uint32_t colour = 0, pixels = 0;
        for (int i = 0; i < 4; ++i) {
            colour |= (uint32_t)bytes[i] << (8 * i);
            pixels |= (uint32_t)bytes[4 + i] << (8 * i);
        }
        set->AddColour(colour, pixels);
    }
    return got == 0 && !std::ferror(file.get());
}

// The set's histogram holds fewer colours than one image's, and libimagequant searches
// it at speed 2 rather than 1: its search costs in proportion to the colours it is
// given, and a set of photos has hundreds of thousands. Measured on seven photo-like
// images (375,488 colours): 262,144 colours at speed 1 chose the palette and mapped the
// set in 0.5 to 1.0 s, 65,536 colours (six bits a channel there) at speed 2 in 0.1 to
// 0.25 s, its mean PSNR 0.05 to 0.3 dB lower (for 256 and 16 colours, dithered or not).
constexpr int setMaxEntries = 1 << 16;
constexpr int setQuantizerSpeed = 2;

std::string HistogramName(size_t index) { return std::to_string(index) + ".colours"; }

// Pass one in worker processes: each input's histogram left in directory.
JobOutcome CountToFile(const PcxModule &module, const std::vector<std::string> &inputs,
                       size_t index, const std::string &directory, const RunOptions &options,
                       const ConvertSettings &settings)
{
    ColourHistogram histogram;
    if (!CountInput(module, inputs[index], options, settings, &histogram))
        return {0, 1, 0};
    if (!WriteHistogram(directory + HistogramName(index), histogram)) {
        TellFailure(inputs[index], "cannot write its colours to " + directory);
        return {0, 1, 0};
    }
    return {1, 0, 0};
}

bool CountInWorkers(const PcxModule &module, const std::vector<std::string> &inputs, int workers,
                    const RunOptions &options, const ConvertSettings &settings,
                    ColourHistogram *set, const JobsHand &hand)
{
    std::string directory;
    FileFailure failure;
    if (!CreateScratchDirectory(&directory, &failure)) {
        std::fprintf(stderr, "q32pcx convert: %s\n", failure.message.c_str());
        return false;
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < inputs.size(); ++i)
        names.push_back(HistogramName(i));
    bool counted = true;
    HandToWorkers(countsVariable, &directory);
    RunInWorkers(
        inputs.size(), workers,
        [&](size_t index) { return CountToFile(module, inputs, index, directory, options, settings); },
        [&](size_t, const JobResult &result) {
            std::fputs(result.messages.c_str(), stderr);
            if (!result.trouble.empty())
                std::fprintf(stderr, "q32pcx: %s\n", result.trouble.c_str());
            counted = counted && (result.outcome.failed == 0 && result.outcome.converted > 0);
        },
        [] {}, hand);
    HandToWorkers(countsVariable, nullptr);
    for (size_t i = 0; counted && i < inputs.size(); ++i)
        if (!MergeHistogramFile(directory + names[i], set)) {
            TellFailure(inputs[i], "its colours cannot be read back from " + directory);
            counted = false;
        }
    RemoveScratchDirectory(directory, names);
    return counted;
}

std::string PaletteText(const Palette &palette)
{
    std::string text;
    char hex[8];
    for (int i = 0; i < 3 * palette.count; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", palette.rgb[i]);
        text += hex;
    }
    return text;
}

bool PaletteOfText(const char *text, Palette *palette)
{
    *palette = Palette{};
    size_t length = std::strlen(text);
    if (length == 0 || length % 6 != 0 || length > 6 * 256)
        return false;
    for (size_t i = 0; i < length; i += 2) {
        unsigned value;
        if (std::sscanf(text + i, "%2x", &value) != 1)
            return false;
        palette->rgb[i / 2] = (uint8_t)value;
    }
    palette->count = (int)(length / 6);
    return true;
}

}  // namespace

CommandEnd ChooseSharedPalette(const PcxModule &module, const std::vector<std::string> &inputs,
                               int workers, const RunOptions &options, ConvertSettings *settings,
                               const JobsHand &hand)
{
    ColourHistogram set(setMaxEntries);
    bool counted = true;
    if (workers > 1 && inputs.size() > 1) {
        counted = CountInWorkers(module, inputs, workers, options, *settings, &set, hand);
    } else {
        for (const std::string &in : inputs) {
            ColourHistogram histogram;
            if (!CountInput(module, in, options, *settings, &histogram))
                counted = false;
            else
                Merge(histogram, &set);
        }
    }
    if (!counted) {
        std::fputs("q32pcx convert: no output written: the shared palette is every input's\n",
                   stderr);
        return exitFileFailed;
    }
    ChosenPalette chosen;
    FileFailure failure;
    if (!ChoosePalette(set, settings->reduce.colors, &chosen, &failure, setQuantizerSpeed)) {
        std::fprintf(stderr, "q32pcx convert: the shared palette: %s\n", failure.message.c_str());
        return exitFileFailed;
    }
    settings->palette = chosen.palette;
    std::string text = PaletteText(settings->palette);
    HandToWorkers(paletteVariable, &text);
    return std::nullopt;
}

bool ServeSharedPaletteWorker(const PcxModule &module, const std::vector<std::string> &inputs,
                              const RunOptions &options, ConvertSettings *settings)
{
    if (!IsSliceWorker())
        return false;
    const char *directory = std::getenv(countsVariable);
    if (directory && *directory) {
        ServeWorkerSlice(inputs.size(), [&](size_t index) {
            return CountToFile(module, inputs, index, directory, options, *settings);
        });
        return true;
    }
    const char *palette = std::getenv(paletteVariable);
    if (!palette || !PaletteOfText(palette, &settings->palette))
        settings->palette = Palette{};  // the conversions then fail, each saying so
    return false;
}
