// q32pcx palette IN [OUT]: the palette of an indexed file, printed one "#rrggbb" a line
// or saved as a palette file or swatch.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/cli/commands.h"
#include "tools/q32pcx/cli/module_load.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/usage.h"
#include "tools/q32pcx/convert/palette_file.h"
#include "tools/q32pcx/convert/palette_save.h"
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {


}  // namespace

// Everything that can be judged from the arguments alone is checked before the module is loaded,
// so a usage error appears even where the module cannot be loaded.
int RunPalette(int argc, char **argv)
{
    SharedOptions shared = ToolDefaults();
    // Empty means --page was not given, since StoreText refuses an empty value.
    std::string pageText;
    std::vector<OptionSpec> specs = {
        {OptionId::PalettePage, StoreText(&pageText)},
    };
    ParsedCommandLine line;
    CommandEnd code = ParseCommandLine("palette", argc, argv, specs, &shared, &line);
    if (code)
        return *code;
    if (line.files.empty() || line.files.size() > 2)
        return UsageError("palette", line.files.empty() ? "give an input file"
                                                        : "give an input and at most one output");
    // Stays 0 without --page, and is passed to LoadIndexedPalette as that.
    int page = 0;
    if (!pageText.empty()) {
        // The order matters: at most four characters, all digits, must hold before std::stoi runs,
        // which could otherwise throw. "12x" stops at the digit test, "0" at the lower bound.
        if (pageText.size() > 4 || pageText.find_first_not_of("0123456789") != std::string::npos ||
            (page = std::stoi(pageText)) < 1 || page > dcxMaxPages)
            return UsageError("palette", "--page needs a page number from 1 to " +
                                             std::to_string(dcxMaxPages) + ", not '" + pageText + "'");
    }
    const std::string &in = line.files[0];
    if (line.files.size() == 2 && !SavesPaletteTo(line.files[1]))
        return UsageError("palette", "'" + line.files[1] +
                                         "': a palette is written as .gpl, .pal, .act, .pcx or .png");
    // Compares place keys instead of the typed names, and refuses an output that would replace the
    // input.
    if (line.files.size() == 2 && OutputPlaceKey(line.files[1]) == OutputPlaceKey(in))
        return UsageError("palette", "'" + line.files[1] + "' is the input; name another output");
    // Must stay in scope to the end, because module below is a reference obtained from it.
    ToolModule loaded;
    if (!loaded.Load(shared))
        return exitFileFailed;
    const PcxModule &module = loaded.get();
    Palette palette;
    FileFailure failure;
    // A failure is reported under the file it concerns: the input when loading fails, the output
    // when saving does.
    bool done = LoadIndexedPalette(module, in, page, &palette, &failure);
    if (!done) {
        TellFailure(in, failure.message);
    } else if (line.files.size() == 2) {
        done = SavePaletteFile(module, line.files[1], palette, &failure);
        if (!done)
            TellFailure(line.files[1], failure.message);
    } else {
        // Three bytes per colour: entry 2 is at rgb[6] to rgb[8], and 255, 0, 16 prints as
        // "#ff0010".
        for (int i = 0; i < palette.count; ++i)
            PrintOut("#%02x%02x%02x\n", palette.rgb[3 * i], palette.rgb[3 * i + 1],
                        palette.rgb[3 * i + 2]);
        // Buffered output may fail only when it is really written, for instance on a full disk;
        // flushing here lets the exit code show it.
        done = std::fflush(stdout) == 0;
    }
    return done ? exitSuccess : exitFileFailed;
}
