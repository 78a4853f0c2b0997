// The option table: every command and every option of q32pcx once, with its
// spellings, argument, default and help line. The parser, --help, the man page, the
// README's option list and the shell completions are all read from it.
#pragma once

// What an option takes after its name.
enum class OptionValue {
    None,           // a switch: "--json"
    Required,       // "--to EXT", "--to=EXT", "-j4", "-j 4"
    OptionalNumber  // "--threshold", "--threshold 90": the next argument only if a number
};

enum class OptionId {
    None,
    // global: before or after the command
    Module, Quiet, Help, Version,
    // info
    Json, Check, Brief,
    // convert
    Output, To, Type, Compression, Force, NoClobber, Page, Dcx, Partial, Recursive, Jobs,
    Verbose, FilesFrom, Null, Grey, Threshold, Palette, Dither, Depth, Colors, Shared, SavePalette,
    Quality, Tiff,
    // palette
    PalettePage,
    // view
    Mode, Width, Upscale, ViewForce,
};

// The commands, as bits of OptionInfo::commands.
enum : unsigned {
    forGlobal = 1u << 0,
    forInfo = 1u << 1,
    forShow = 1u << 2,
    forConvert = 1u << 3,
    forView = 1u << 4,
    forPalette = 1u << 5,
};

// What a shell completes after an option or for an operand.
enum class Completes { Nothing, Files, Directories, Images, Palettes, Values };

struct OptionInfo {
    OptionId id;
    unsigned commands;     // forInfo | forConvert ...
    char shortName;        // 'o' for -o; 0: none
    const char *longName;  // "--output-dir"; never null
    OptionValue value;
    const char *argument;  // "DIR", "N"; null for a switch
    Completes completes;
    const char *values;    // Completes::Values: "pcx png ppm pgm pbm"
    const char *defaultText;  // null: none worth saying
    const char *help;      // one sentence, without the default
    OptionId conflicts;    // an option that may not be given with this one
};

struct CommandInfo {
    const char *name;
    unsigned bit;
    const char *summary;    // one line, for the command list
    const char *usage;      // its usage lines, "q32pcx convert [OPTIONS] IN OUT\n..."
    const char *synopsis;   // the one usage line a usage error shows
    Completes operands;
};

struct Example {
    const char *commandLine;
    const char *says;
};

// The tool's own version (the module has its own, in its version resource).
extern const char toolVersion[];

extern const OptionInfo optionTable[];
extern const unsigned optionCount;
extern const CommandInfo commandTable[];
extern const unsigned commandCount;
extern const Example exampleTable[];
extern const unsigned exampleCount;

// The extensions of the images the tool reads, space-separated, lower case.
extern const char readExtensions[];
// The extensions of palette files --palette reads besides those images.
extern const char paletteExtensions[];

// The command of that name; null when there is none ("" is the global level).
const CommandInfo *FindCommand(const char *name);
// The option of the command (its bit) spelled so ("--to", "-j"); null when none.
const OptionInfo *FindLong(unsigned command, const char *name, unsigned length);
const OptionInfo *FindShort(unsigned command, char name);
const OptionInfo &OptionById(OptionId id);

#include <string>

// "-o, --output-dir DIR", "--threshold[=T]": the option as help lines name it.
std::string OptionLabel(const OptionInfo &option);
// The help line with the default: "zlib's level ... (default: 6)".
std::string OptionHelp(const OptionInfo &option);
