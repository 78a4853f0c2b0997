// The option table of q32pcx (option_table.h says who reads it).
#include "tools/q32pcx/cli/option_table.h"

#include <cstring>

namespace {

// The names are separated by single spaces, which OptionHelp turns into bars for the help of
// --type.
constexpr const char *typeNames = "truecolor24 hicolor16 indexed256 gray256 indexed16 blackwhite";

}  // namespace

// ManPage prints this in the title line of the man page.
const char toolVersion[] = "1.0.0";

// Extensions without their dots, separated by spaces. These are for reading only: dcx, pnm and tga
// are here but are not among the values of --to, so a new output format has to be added there as
// well.
const char readExtensions[] = "pcx dcx png ppm pgm pbm pnm bmp gif tif tiff jpg jpeg tga webp";
// The palette files that --palette reads besides images, so the image extensions are not repeated
// here.
const char paletteExtensions[] = "gpl pal act";

// One row for each command, in the order the man page and the Markdown list print them. A usage
// text may hold several forms separated by newlines, as convert does with seven, and EachLine sets
// each on its own line; convert's other usage text joins its alternatives with bars on one line.
// The commands array in main.cpp has its own list of the same names, and a row added only here
// would be documented but answered as an unknown command.
const CommandInfo commandTable[] = {
    {"info", forInfo, "print the properties and the PCX layout of files",
     "q32pcx info [OPTIONS] FILE...", "q32pcx info [--brief | --json] [--check] FILE...",
     Completes::Images},
    {"show", forShow, "show the properties dialog of files, one after the other",
     "q32pcx show [OPTIONS] FILE...", "q32pcx show FILE...", Completes::Images},
    {"convert", forConvert, "convert between PCX, DCX, PNG, PNM, BMP, GIF, TIFF, JPEG, WebP (and from TGA)",
     "q32pcx convert [OPTIONS] IN OUT\n"
     "q32pcx convert [OPTIONS] IN... -o DIR --to EXT\n"
     "q32pcx convert [OPTIONS] IN... DIR/ --to EXT\n"
     "q32pcx convert [OPTIONS] -r DIR... -o DIR --to EXT\n"
     "q32pcx convert [OPTIONS] --files-from LIST -o DIR --to EXT\n"
     "q32pcx convert [OPTIONS] IN... --dcx OUT.dcx\n"
     "q32pcx convert [OPTIONS] IN... --tiff OUT.tif",
     "q32pcx convert [OPTIONS] IN OUT | IN... -o DIR --to EXT | IN... --dcx OUT | IN... --tiff OUT",
     Completes::Images},
    {"palette", forPalette, "print or save the palette of an indexed file",
     "q32pcx palette [OPTIONS] IN [OUT]", "q32pcx palette [--page N] IN [OUT]", Completes::Images},
    {"view", forView, "draw images in the terminal",
     "q32pcx view [OPTIONS] FILE...", "q32pcx view [--mode blocks|kitty|sixel] [--width N] FILE...",
     Completes::Images},
};
// Computed here, where the array's size is known, so loops in other files that run up to the count
// take in a new row without a change.
const unsigned commandCount = sizeof commandTable / sizeof commandTable[0];

// One row for each option, in the order the manuals print them. The second field is a mask of the
// commands that take it, and the third is its short letter, 0 for none. Long names include their
// two dashes. A name or letter may appear twice if the commands differ, as --force and -f do for
// convert and view, each with its own id. Help texts have no final full stop, since RoffOptions
// adds it, and leave the default to OptionHelp. Rows that complete from Values must have both an
// argument and a list of values.
const OptionInfo optionTable[] = {
    {OptionId::Module, forGlobal, 0, "--module", OptionValue::Required, "PATH", Completes::Files,
     nullptr, nullptr,
     "load this module file instead of $Q32PCX_MODULE or the one beside the tool",
     OptionId::None},
    {OptionId::Quiet, forGlobal, 'q', "--quiet", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr, "print no progress or notes; errors still go to stderr", OptionId::None},
    {OptionId::Help, forGlobal, 'h', "--help", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr, "show the help of the tool or of the command, and end", OptionId::None},
    {OptionId::Version, forGlobal, 0, "--version", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr, "show the tool's version and the module's, with the module's path, and end",
     OptionId::None},

    {OptionId::Brief, forInfo, 'b', "--brief", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr, "one line a file (a DCX page as FILE[N]); refusals on stderr",
     OptionId::Json},
    {OptionId::Json, forInfo, 0, "--json", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr,
     "a JSON array of one object a file, in UTF-8 (a name's bytes that are not UTF-8 become "
     "U+FFFD)",
     OptionId::None},
    {OptionId::Check, forInfo, 0, "--check", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr,
     "also read every file through the module; one that does not decode to its last line fails",
     OptionId::None},

    {OptionId::Output, forConvert, 'o', "--output-dir", OptionValue::Required, "DIR",
     Completes::Directories, nullptr, nullptr,
     "write the outputs into DIR (created with its parents when missing), named after each IN",
     OptionId::None},
    {OptionId::To, forConvert, 0, "--to", OptionValue::Required, "EXT", Completes::Values,
     "pcx png ppm pgm pbm bmp gif tif tiff jpg jpeg webp", nullptr,
     "the outputs' format with -o DIR, a DIR/ operand or OUT -",
     OptionId::None},
    {OptionId::Type, forConvert, 0, "--type", OptionValue::Required, "TYPE", Completes::Values,
     typeNames, "chosen from the input", "the data type of a PCX output", OptionId::None},
    {OptionId::Compression, forConvert, 0, "--compression", OptionValue::Required, "N",
     Completes::Values, "0 1 2 3 4 5 6 7 8 9", "6",
     "the deflate level of a PNG output, 0 (none, fastest) to 9 (smallest)", OptionId::None},
    {OptionId::Force, forConvert, 'f', "--force", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr, "replace an existing output that is read-only", OptionId::NoClobber},
    {OptionId::NoClobber, forConvert, 'n', "--no-clobber", OptionValue::None, nullptr,
     Completes::Nothing, nullptr, nullptr, "leave existing outputs as they are (skipped, exit 0)",
     OptionId::Force},
    {OptionId::Page, forConvert, 0, "--page", OptionValue::Required, "PAGE", Completes::Nothing,
     nullptr, nullptr, "only this page of a DCX, GIF or TIFF input, written under the output's own name",
     OptionId::None},
    {OptionId::Dcx, forConvert, 0, "--dcx", OptionValue::Required, "OUT", Completes::Files,
     nullptr, nullptr, "write one DCX file (- for standard output) whose pages are the INs in order",
     OptionId::None},
    {OptionId::Partial, forConvert, 0, "--partial", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr,
     "when a read fails after some lines (a file cut short), still write what was read; the "
     "exit status stays 1",
     OptionId::None},
    {OptionId::Recursive, forConvert, 'r', "--recursive", OptionValue::None, nullptr,
     Completes::Nothing, nullptr, nullptr,
     "an IN that is a directory gives the images below it; their tree is kept under -o DIR",
     OptionId::None},
    {OptionId::Jobs, forConvert, 'j', "--jobs", OptionValue::Required, "N", Completes::Nothing,
     nullptr, "as many as there are cores", "convert N files at once, in worker processes",
     OptionId::None},
    {OptionId::Verbose, forConvert, 'v', "--verbose", OptionValue::None, nullptr,
     Completes::Nothing, nullptr, nullptr, "one line for each file done, and the batch's summary",
     OptionId::None},
    {OptionId::FilesFrom, forConvert, 0, "--files-from", OptionValue::Required, "LIST",
     Completes::Files, nullptr, nullptr,
     "also take the inputs named in LIST, one a line (- for standard input)", OptionId::None},
    {OptionId::Null, forConvert, '0', "--null", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr, "the names of --files-from end with NUL, as find -print0 writes them",
     OptionId::None},
    {OptionId::Colors, forConvert, 0, "--colors", OptionValue::Required, "N", Completes::Nothing,
     nullptr, nullptr,
     "reduce to at most N colours (2 to 256), chosen by libimagequant from the whole image",
     OptionId::None},
    {OptionId::Palette, forConvert, 0, "--palette", OptionValue::Required, "FILE",
     Completes::Palettes, nullptr, nullptr,
     "reduce to the colours of FILE: a GIMP .gpl, .pal or .act palette, or an image of at most "
     "256 colours",
     OptionId::None},
    {OptionId::Dither, forConvert, 0, "--dither", OptionValue::Required, "HOW", Completes::Values,
     "none fs", "fs",
     "with --colors or --palette: Floyd-Steinberg (fs) or the nearest colour (none); alone, "
     "--dither fs gives dithered black and white",
     OptionId::None},
    {OptionId::Grey, forConvert, 0, "--grey", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr, "colour to grey (Rec. 601 luma): gray256, a grey PNG or PGM",
     OptionId::None},
    {OptionId::Threshold, forConvert, 0, "--threshold", OptionValue::OptionalNumber, "[T]",
     Completes::Nothing, nullptr, "128",
     "black and white: luma at or above T (0 to 255) is white; blackwhite, a 1-bit PNG or PBM",
     OptionId::None},
    {OptionId::Depth, forConvert, 0, "--depth", OptionValue::Required, "8", Completes::Values,
     "8", nullptr,
     "16-bit samples (PNG, PNM, TIFF) scaled to 8 bits also for a PNG, PNM or TIFF output, which keeps 16 without it",
     OptionId::None},

    {OptionId::Shared, forConvert, 0, "--shared", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr,
     "with --colors N: one palette from the colours of every input (and DCX page), every "
     "output written with it",
     OptionId::None},
    {OptionId::SavePalette, forConvert, 0, "--save-palette", OptionValue::Required, "FILE",
     Completes::Files, nullptr, nullptr,
     "write the palette used to FILE: .gpl, .pal (JASC), .act, or a swatch .pcx or .png",
     OptionId::None},
    {OptionId::Quality, forConvert, 0, "--quality", OptionValue::Required, "N", Completes::Nothing,
     nullptr, "90 for JPEG; WebP lossless without it",
     "1 to 100: of a JPEG output, or a lossy WebP output at that quality", OptionId::None},
    {OptionId::Tiff, forConvert, 0, "--tiff", OptionValue::Required, "OUT", Completes::Files,
     nullptr, nullptr, "write one TIFF file whose pages are the INs in order", OptionId::None},

    {OptionId::PalettePage, forPalette, 0, "--page", OptionValue::Required, "N", Completes::Nothing,
     nullptr, nullptr, "the palette of page N of a DCX file", OptionId::None},

    {OptionId::Mode, forView, 0, "--mode", OptionValue::Required, "MODE", Completes::Values,
     "blocks kitty sixel", "kitty where the terminal says so, else blocks",
     "how to draw: half blocks, the kitty graphics protocol or sixel", OptionId::None},
    {OptionId::Width, forView, 'w', "--width", OptionValue::Required, "N", Completes::Nothing,
     nullptr, "the terminal's width", "draw the image N columns wide at most", OptionId::None},
    {OptionId::Upscale, forView, 0, "--upscale", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr, "enlarge a small image to the width too (else never past 1:1)",
     OptionId::None},
    {OptionId::ViewForce, forView, 'f', "--force", OptionValue::None, nullptr, Completes::Nothing,
     nullptr, nullptr, "draw even when standard output is not a terminal", OptionId::None},
};
// Counted from the rows, as commandCount is, so that the manual's loops always cover the whole
// table.
const unsigned optionCount = sizeof optionTable / sizeof optionTable[0];

// Each row is a command line and what it does. ManPage escapes both and adds the full stop, so
// neither is written for roff here.
const Example exampleTable[] = {
    {"q32pcx info --brief *.pcx", "one line a file: size, type, depth, planes, resolution"},
    {"q32pcx view scan.pcx", "the image in the terminal"},
    {"q32pcx convert scan.pcx scan.png", "one file to PNG"},
    {"q32pcx convert -j4 *.pcx out/ --to png", "many files into out/ (created), four at once"},
    {"q32pcx convert -r scans -o png --to png", "a tree of scans, its folders kept under png/"},
    {"q32pcx convert --colors 16 photo.png photo.pcx", "a photograph to a 16-colour PCX file"},
    {"find . -name '*.pcx' -print0 | q32pcx convert --files-from - -0 -o out --to png",
     "the names another tool finds"},
    {"q32pcx convert --partial cut.pcx cut.png", "keep what a file cut short still holds"},
};
const unsigned exampleCount = sizeof exampleTable / sizeof exampleTable[0];

// The name must match exactly, including case. The result points into the table, so it stays valid
// and must not be freed; an unknown name gives nullptr.
const CommandInfo *FindCommand(const char *name)
{
    for (const CommandInfo &command : commandTable)
        if (std::strcmp(command.name, name) == 0)
            return &command;
    return nullptr;
}

// The name is given with its length because it need not end there: --colors=16 can be looked up by
// its first 8 characters. The dashes are part of the name. A command of 0 leaves only the global
// options to be found.
const OptionInfo *FindLong(unsigned command, const char *name, unsigned length)
{
    // Comparing the lengths first makes the match exact; strncmp alone would take --pa for --page,
    // as that row comes first. The mask makes --force give ViewForce for view and Force for
    // convert.
    for (const OptionInfo &option : optionTable)
        if ((option.commands & (command | forGlobal)) && std::strlen(option.longName) == length &&
            std::strncmp(option.longName, name, length) == 0)
            return &option;
    return nullptr;
}

// Works as FindLong does, by the command's options and the global ones. The name must not be 0,
// because rows without a short letter hold 0 and the first of them, --module, would match.
const OptionInfo *FindShort(unsigned command, char name)
{
    for (const OptionInfo &option : optionTable)
        if ((option.commands & (command | forGlobal)) && option.shortName == name)
            return &option;
    return nullptr;
}

// Returns a reference, so callers need no null check.
const OptionInfo &OptionById(OptionId id)
{
    for (const OptionInfo &option : optionTable)
        if (option.id == id)
            return option;
    // Reached only for an id that has no row, such as None; the first row, --module, then stands
    // in, so the id should be one from the table.
    return optionTable[0];
}

// Gives the option as the manuals show it: -o, --output-dir DIR for a required value,
// --threshold[=T] for an optional one, and the names alone when there is no argument.
std::string OptionLabel(const OptionInfo &option)
{
    std::string label;
    // Starting from a std::string is needed: a char added to the bare literal would move the
    // pointer instead of joining the two.
    if (option.shortName)
        label = std::string("-") + option.shortName + ", ";
    label += option.longName;
    // The argument is stored with its brackets, as [T], and they are cut off so that the equals
    // sign can go inside them: length 3 less 2 leaves the one character T. An optional argument
    // must therefore be stored in brackets.
    if (option.value == OptionValue::OptionalNumber)
        label += "[=" + std::string(option.argument).substr(1, std::strlen(option.argument) - 2) + "]";
    else if (option.argument)
        label += std::string(" ") + option.argument;
    return label;
}

// Adds the choices and then the default to the table's text, so --dither ends in (none|fs);
// default: fs. Both manuals use it, which keeps their wording the same.
std::string OptionHelp(const OptionInfo &option)
{
    std::string help = option.help;
    // The order of the tests matters, since values and argument may be null in rows that do not
    // complete from Values. A single value, as the 8 of --depth, is not worth listing, and an
    // argument N marks a range that the help tells in words, as --compression does with 0 to 9.
    if (option.completes == Completes::Values && std::strchr(option.values, ' ') &&
        std::strcmp(option.argument, "N") != 0) {
        // A copy is changed, because the table's string is a constant and keeps its spaces as
        // separators.
        std::string values = option.values;
        for (char &c : values)
            if (c == ' ')
                c = '|';
        help += " (" + values + ")";
    }
    // Stands outside the test above, so options without a list of values, such as --jobs, show
    // their default too.
    if (option.defaultText)
        help += std::string("; default: ") + option.defaultText;
    return help;
}
