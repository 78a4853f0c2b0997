/*
 * Binds the options of convert that reduce an image's colours and checks how they combine. The
 * work has two stages: AddReduceOptions appends callbacks that validate one value each and store
 * it in a ReduceOptions, and CheckReduceOptions looks at the filled structure once the parse is
 * over. Rules between options belong in the second stage, because during the parse a later option
 * is not yet known. Both stages share the convention that zero colours, a negative threshold and
 * an empty palette file mean "not given".
 */
#include "tools/q32pcx/cli/reduce_options.h"

#include <string>

#include "tools/q32pcx/convert/palette_save.h"
#include "tools/q32pcx/convert/quantize.h"
#include "tools/q32pcx/cli/usage.h"

// ---- the options ---------------------------------------------------------------------------

namespace {

// Reads a plain decimal number from low to high, both included. Signs, spaces and an empty text
// are refused. The limit of three characters rules out overflow and also refuses "0128", while
// "007" is 7. On failure *value is left as it was.
bool ParseNumber(const std::string &text, int low, int high, int *value)
{
    if (text.empty() || text.size() > 3)
        return false;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        // "256" builds up as 2, 25, 256.
        number = number * 10 + (c - '0');
    }
    if (number < low || number > high)
        return false;
    *value = number;
    return true;
}

}  // namespace

// The callbacks hold the options pointer, so the structure must stay alive and in place until the
// parse has ended.
void AddReduceOptions(std::vector<OptionSpec> *specs, ReduceOptions *options)
{
    specs->push_back({OptionId::Grey, SetFlag(&options->grey)});
    // The level is optional: taken from the next argument only when it is a number.
    specs->push_back({OptionId::Threshold,
                      [options](const std::string &, const std::string *value) -> std::string {
                          // Null is a bare "--threshold" and gives the middle level, 128.
                          // "--threshold=" arrives as an empty string instead and is refused.
                          std::string level = value ? *value : "128";
                          if (!ParseNumber(level, 0, 255, &options->threshold))
                              return "--threshold takes a level of 0 to 255, not '" + level + "'";
                          return "";
                      }});
    specs->push_back({OptionId::Palette,
                      [options](const std::string &, const std::string *value) -> std::string {
                          // Reached by "--palette=" or an empty argument. Storing the empty name
                          // would look as if the option had not been given.
                          if (value->empty())
                              return "--palette needs a file";
                          options->paletteFile = *value;
                          return "";
                      }});
    specs->push_back({OptionId::Dither,
                      [options](const std::string &, const std::string *value) -> std::string {
                          // The match is exact and case-sensitive. CheckReduceOptions tells both
                          // words apart from an option left out, so "none" is stored as a choice
                          // of its own.
                          if (*value == "none")
                              options->dither = ReduceOptions::Dither::None;
                          else if (*value == "fs")
                              options->dither = ReduceOptions::Dither::Fs;
                          else
                              return "--dither is none or fs, not '" + *value + "'";
                          return "";
                      }});
    specs->push_back({OptionId::Depth,
                      [options](const std::string &, const std::string *value) -> std::string {
                          // Compared as text, so "08" is refused as well.
                          if (*value != "8")
                              return "--depth takes 8 (16-bit input scaled to 8 bits), not '" +
                                     *value + "'";
                          options->depth8 = true;
                          return "";
                      }});
    specs->push_back({OptionId::Shared, SetFlag(&options->shared)});
    specs->push_back({OptionId::SavePalette,
                      [options](const std::string &, const std::string *value) -> std::string {
                          // Refuses an unsuitable file name during the parse, before any image is
                          // converted.
                          if (!SavesPaletteTo(*value))
                              return "--save-palette writes a .gpl, .pal, .act, .pcx or .png "
                                     "file, not '" + *value + "'";
                          options->savePalette = *value;
                          return "";
                      }});
    specs->push_back({OptionId::Colors,
                      [options](const std::string &, const std::string *value) -> std::string {
                          // The lower limit of 2 keeps a given count apart from 0, which
                          // CheckReduceOptions reads as no --colors.
                          if (!ParseNumber(*value, 2, 256, &options->colors))
                              return "--colors takes a count of 2 to 256, not '" + *value + "'";
                          return "";
                      }});
}

// Call it after ParseCommandLine has succeeded. The first broken rule is reported and ends the
// command; nullopt lets it go on.
CommandEnd CheckReduceOptions(const ReduceOptions &options)
{
    // Names the option to blame in the messages below. They use it only under ToPalette(), after
    // --colors together with --palette has been refused, so one name is enough.
    const char *paletteOption = options.colors > 0 ? "--colors" : "--palette";
    // --palette does not satisfy --shared: only a count of colours does.
    if (options.shared && options.colors == 0)
        return UsageError("convert", "--shared makes one palette of --colors N for every input; "
                                     "give --colors N (--palette FILE is one for all already)");
    if (options.colors > 0 && !options.paletteFile.empty())
        return UsageError("convert", "--colors and --palette: choose one (--palette FILE brings its "
                                     "own colours)");
    // Comes before the combination rules, so a build without the quantizer says so first instead
    // of asking for a choice between options when one of them cannot work.
    if (options.ToPalette() && !QuantizerAvailable())
        return UsageError("convert", std::string(paletteOption) +
                                         " is not available in this build (it has no libimagequant)");
    if (options.ToPalette() && options.grey)
        return UsageError("convert", std::string("--grey and ") + paletteOption +
                                         ": choose one (--colors N on a grey image keeps it grey)");
    // Level 0 is a real threshold, hence the test for >= 0 and not for > 0.
    if (options.ToPalette() && options.threshold >= 0)
        return UsageError("convert", std::string("--threshold gives black and white; it does not go "
                                                 "with ") + paletteOption);
    // Only "fs" clashes; "--threshold 90 --dither none" passes this rule and the next one, since a
    // fixed threshold does not diffuse anyway.
    if (options.threshold >= 0 && options.dither == ReduceOptions::Dither::Fs)
        return UsageError("convert", "--threshold and --dither fs: choose one (a fixed threshold or "
                                     "error diffusion)");
    // Without a palette or a threshold, "none" is refused; "fs" alone is accepted.
    if (options.dither == ReduceOptions::Dither::None && !options.ToPalette() &&
        options.threshold < 0)
        return UsageError("convert", "--dither none goes with --colors or --palette");
    return std::nullopt;
}
