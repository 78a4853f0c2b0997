// q32pcx palette IN [OUT]: the palette of an indexed file, printed one "#rrggbb" a line
// or saved as a palette file or swatch.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/q32pcx/cli/commands.h"
#include "tools/q32pcx/cli/module_load.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/usage.h"
#include "tools/q32pcx/convert/palette_file.h"
#include "tools/q32pcx/convert/palette_save.h"
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

const char paletteHelp[] =
    "Usage: q32pcx palette [OPTIONS] IN [OUT]\n"
    "\n"
    "Prints the palette of IN, one colour a line as #rrggbb in the order of its entries,\n"
    "or with OUT writes it to that file, by OUT's extension: .gpl (GIMP), .pal (Paint\n"
    "Shop Pro, JASC text), .act (Adobe colour table; fewer than 256 entries give the\n"
    "772-byte form with the count, the entries past it black, none transparent), .pcx\n"
    "or .png (a swatch: 8 x 8 pixels an entry, 16 a row, its palette the entries).\n"
    "IN is an image that has a palette, known by its content (a PCX file, a PNG, a DCX\n"
    "file's page), or a palette file (.gpl, .pal JASC or RIFF, .act). An RGB or grey\n"
    "image has none and is refused.\n"
    "\n"
    "Options:\n"
    "  --page N       the page of a DCX file (default 1)\n"
    "  --module PATH  load this module file instead of the one beside the tool\n"
    "  --help, -h     show this help\n"
    "\n"
    "Exit status: 0 done, 1 IN has no palette or a file failed, 2 usage error.\n";

}  // namespace

int RunPalette(int argc, char **argv)
{
    SharedOptions shared = ToolDefaults();
    std::string pageText;
    std::vector<OptionSpec> specs = {
        {"--page", OptionValue::Required, StoreText(&pageText), "a page number"},
    };
    ParsedCommandLine line;
    int code = ParseCommandLine("palette", argc, argv, specs, &shared, &line);
    if (line.help) {
        std::fputs(paletteHelp, stdout);
        return exitSuccess;
    }
    if (code >= 0)
        return code;
    if (line.files.empty() || line.files.size() > 2)
        return UsageError("palette", line.files.empty() ? "give an input file"
                                                        : "give an input and at most one output");
    int page = 0;
    if (!pageText.empty()) {
        if (pageText.size() > 4 || pageText.find_first_not_of("0123456789") != std::string::npos ||
            (page = std::stoi(pageText)) < 1 || page > dcxMaxPages)
            return UsageError("palette", "--page needs a page number from 1 to " +
                                             std::to_string(dcxMaxPages) + ", not '" + pageText + "'");
    }
    const std::string &in = line.files[0];
    if (line.files.size() == 2 && !SavesPaletteTo(line.files[1]))
        return UsageError("palette", "'" + line.files[1] +
                                         "': a palette is written as .gpl, .pal, .act, .pcx or .png");
    if (line.files.size() == 2 && OutputPlaceKey(line.files[1]) == OutputPlaceKey(in))
        return UsageError("palette", "'" + line.files[1] + "' is the input; name another output");
    PcxModule module;
    if (!LoadToolModule(shared, &module))
        return exitFileFailed;
    Palette palette;
    std::string error;
    bool done = LoadIndexedPalette(module, in, page, &palette, &error);
    if (!done) {
        std::fprintf(stderr, "q32pcx: %s: %s\n", in.c_str(), error.c_str());
    } else if (line.files.size() == 2) {
        done = SavePaletteFile(module, line.files[1], palette, &error);
        if (!done)
            std::fprintf(stderr, "q32pcx: %s: %s\n", line.files[1].c_str(), error.c_str());
    } else {
        for (int i = 0; i < palette.count; ++i)
            std::printf("#%02x%02x%02x\n", palette.rgb[3 * i], palette.rgb[3 * i + 1],
                        palette.rgb[3 * i + 2]);
        done = std::fflush(stdout) == 0;
    }
    UnloadPcxModule(&module);
    return done ? exitSuccess : exitFileFailed;
}
