#include "tools/q32pcx/cli/reduce_options.h"

#include <string>

#include "tools/q32pcx/convert/palette_save.h"
#include "tools/q32pcx/convert/quantize.h"
#include "tools/q32pcx/cli/usage.h"

const char reduceHelp[] =
    "Colour reduction, only when asked for:\n"
    "  --colors N     at most N colours (2 to 256), chosen by libimagequant from the whole\n"
    "                 image; a PCX output is indexed16 for N <= 16, else indexed256 (unless\n"
    "                 --type says otherwise), a PNG output indexed. An image of N colours\n"
    "                 or fewer is kept exactly\n"
    "  --palette FILE the colours of FILE, in its order: a palette file (GIMP .gpl, Paint\n"
    "                 Shop Pro .pal, Adobe .act), a PCX or PNG with a palette, or any PCX\n"
    "                 or PNG of at most 256 colours (in the order they first appear)\n"
    "  --dither none|fs  with --colors or --palette: Floyd-Steinberg error diffusion\n"
    "                 (fs, the default) or the nearest colour (none). On its own,\n"
    "                 --dither fs gives a dithered black-and-white image\n"
    "  --grey         colour to grey: Rec. 601 luma, (299 R + 587 G + 114 B) / 1000\n"
    "                 rounded; gray256, or a grey PNG or PGM\n"
    "  --threshold[=T]  black and white: luma at or above T (0 to 255, 128 when not\n"
    "                 given) is white; blackwhite, or a 1-bit PNG or PBM\n"
    "  --shared       with --colors N and several inputs (or a DCX file's pages): one\n"
    "                 palette chosen from the colours of them all, and every output\n"
    "                 written with exactly it, in the same order. Each input is read\n"
    "                 twice, once for its colours (with -j in worker processes) and once\n"
    "                 to map it; memory is the histogram's, not the number of images. If\n"
    "                 an input cannot be read, no output is written\n"
    "  --save-palette FILE  write the palette used to FILE: .gpl (GIMP), .pal (Paint Shop\n"
    "                 Pro, JASC text), .act (Adobe; fewer than 256 entries: the 772-byte\n"
    "                 form with the count, the rest black), or a swatch .pcx or .png\n"
    "                 (8 x 8 pixels an entry, 16 a row). For one output, or a --shared\n"
    "                 set; an output without a palette (RGB, grey) writes nothing, exit 1\n"
    "  --depth 8      16-bit PNG and PNM input (PNM maxval up to 65535) at 8 bits, each\n"
    "                 sample scaled and rounded: (v x 255 + 32767) / 65535; what is done\n"
    "                 without it too, asked for by name (no note)\n"
    "Memory: --colors reads the input twice, once for the histogram of its colours (at\n"
    "most 262144 of them, about 4 MB; beyond that colours are counted at one bit less)\n"
    "and once to map the rows; --palette, --grey, --threshold and --depth 8 read it once.\n"
    "All of them hold one row at a time: an 8000 x 8000 photograph converts in about 25 MB\n"
    "with --colors 256 (the quantizer's own work included), under 10 MB with the others.\n"
#ifndef Q32PCX_WITH_IMAGEQUANT
    "This build has no libimagequant: --colors and --palette are not available.\n"
#endif
    ;

// ---- the options ---------------------------------------------------------------------------

namespace {

bool ParseNumber(const std::string &text, int low, int high, int *value)
{
    if (text.empty() || text.size() > 3)
        return false;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    if (number < low || number > high)
        return false;
    *value = number;
    return true;
}

}  // namespace

void AddReduceOptions(std::vector<OptionSpec> *specs, ReduceOptions *options)
{
    specs->push_back({"--grey --gray", OptionValue::None, SetFlag(&options->grey)});
    // The level is optional: taken from the next argument only when it is a number.
    specs->push_back({"--threshold", OptionValue::OptionalNumber,
                      [options](const std::string &, const std::string *value) -> std::string {
                          std::string level = value ? *value : "128";
                          if (!ParseNumber(level, 0, 255, &options->threshold))
                              return "--threshold takes a level of 0 to 255, not '" + level + "'";
                          return "";
                      }});
    specs->push_back({"--palette", OptionValue::Required,
                      [options](const std::string &, const std::string *value) -> std::string {
                          if (value->empty())
                              return "--palette needs a file";
                          options->paletteFile = *value;
                          return "";
                      }});
    specs->push_back({"--dither", OptionValue::Required,
                      [options](const std::string &, const std::string *value) -> std::string {
                          if (*value == "none")
                              options->dither = ReduceOptions::Dither::None;
                          else if (*value == "fs")
                              options->dither = ReduceOptions::Dither::Fs;
                          else
                              return "--dither is none or fs, not '" + *value + "'";
                          return "";
                      }});
    specs->push_back({"--depth", OptionValue::Required,
                      [options](const std::string &, const std::string *value) -> std::string {
                          if (*value != "8")
                              return "--depth takes 8 (16-bit input scaled to 8 bits), not '" +
                                     *value + "'";
                          options->depth8 = true;
                          return "";
                      }});
    specs->push_back({"--shared", OptionValue::None, SetFlag(&options->shared)});
    specs->push_back({"--save-palette", OptionValue::Required,
                      [options](const std::string &, const std::string *value) -> std::string {
                          if (!SavesPaletteTo(*value))
                              return "--save-palette writes a .gpl, .pal, .act, .pcx or .png "
                                     "file, not '" + *value + "'";
                          options->savePalette = *value;
                          return "";
                      }});
    specs->push_back({"--colors --colours", OptionValue::Required,
                      [options](const std::string &, const std::string *value) -> std::string {
                          if (!ParseNumber(*value, 2, 256, &options->colors))
                              return "--colors takes a count of 2 to 256, not '" + *value + "'";
                          return "";
                      }});
}

int CheckReduceOptions(const ReduceOptions &options)
{
    const char *paletteOption = options.colors > 0 ? "--colors" : "--palette";
    if (options.shared && options.colors == 0)
        return UsageError("convert", "--shared makes one palette of --colors N for every input; "
                                     "give --colors N (--palette FILE is one for all already)");
    if (options.colors > 0 && !options.paletteFile.empty())
        return UsageError("convert", "--colors and --palette: choose one (--palette FILE brings its "
                                     "own colours)");
    if (options.ToPalette() && !QuantizerAvailable())
        return UsageError("convert", std::string(paletteOption) +
                                         " is not available in this build (it has no libimagequant)");
    if (options.ToPalette() && options.grey)
        return UsageError("convert", std::string("--grey and ") + paletteOption +
                                         ": choose one (--colors N on a grey image keeps it grey)");
    if (options.ToPalette() && options.threshold >= 0)
        return UsageError("convert", std::string("--threshold gives black and white; it does not go "
                                                 "with ") + paletteOption);
    if (options.threshold >= 0 && options.dither == ReduceOptions::Dither::Fs)
        return UsageError("convert", "--threshold and --dither fs: choose one (a fixed threshold or "
                                     "error diffusion)");
    if (options.dither == ReduceOptions::Dither::None && !options.ToPalette() &&
        options.threshold < 0)
        return UsageError("convert", "--dither none goes with --colors or --palette");
    return -1;
}
