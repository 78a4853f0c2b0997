// q32pcx convert: the command line, the list of conversions it asks for, and the run
// through them; each conversion itself is convert.cpp's.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tools/q32pcx/batch/batch_inputs.h"
#include "tools/q32pcx/batch/progress.h"
#include "tools/q32pcx/batch/terminal.h"
#include "tools/q32pcx/batch/workers.h"
#include "tools/q32pcx/cli/module_load.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/reduce_options.h"
#include "tools/q32pcx/cli/usage.h"
#include "tools/q32pcx/convert/convert.h"
#include "tools/q32pcx/convert/convert_dcx.h"
#include "tools/q32pcx/convert/convert_inputs.h"
#include "tools/q32pcx/convert/convert_tiff.h"
#include "tools/q32pcx/convert/palette_file.h"
#include "tools/q32pcx/convert/palette_save.h"
#include "tools/q32pcx/convert/run_notes.h"
#include "tools/q32pcx/convert/shared_palette.h"
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/files/path_name.h"
#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/formats/format_io.h"
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

const char convertHelp[] =
    "Usage: q32pcx convert [OPTIONS] IN OUT\n"
    "       q32pcx convert [OPTIONS] IN... -o DIR --to EXT\n"
    "       q32pcx convert [OPTIONS] -r DIR... -o DIR --to EXT\n"
    "       q32pcx convert [OPTIONS] IN... --dcx OUT.dcx\n"
    "       q32pcx convert [OPTIONS] IN... --tiff OUT.tif\n"
    "\n"
    "Converts images between PCX and PNG, PNM, BMP, GIF, TIFF, JPEG, WebP (and from TGA).\n"
    "An input's format comes from its content (PCX, DCX, PNG, PNM P1 to P6, BMP, GIF,\n"
    "TIFF, JPEG, WebP), else from its extension (a TGA file, which has no signature, by\n"
    "its .tga name); an output's from its extension (.pcx, .png, .ppm, .pgm, .pbm, .bmp,\n"
    ".gif, .tif, .tiff, .jpg, .jpeg, .webp) or --to. IN - reads standard input,\n"
    "OUT - writes standard output (with --to EXT): q32pcx convert - - --to ppm < a.pcx.\n"
    "What cannot be sought in (a pipe) is copied to a scratch file in TMPDIR first,\n"
    "since the module seeks; a PNM image read once streams as it comes.\n"
    "PCX files are read and written only through the module (qfPcxFileRead,\n"
    "qfPcxFileWrite); PCX to PCX works too.\n"
    "\n"
    "A DCX file (PCX pages in one file, known by its content, whatever its name) gives\n"
    "one output per page, named after the output with the page's number: scan.dcx to\n"
    "out.png writes out-1.png, out-2.png ... Each page reaches the module as a file of\n"
    "its own. A page the DCX table does not describe soundly (an offset inside the table,\n"
    "beyond the end of the file, not after the page before it) or that the module turns\n"
    "down fails alone, with the reason; the other pages are still converted. An output\n"
    "named .dcx is the same as --dcx.\n"
    "\n"
    "Options:\n"
    "  -o DIR         write the outputs of all INs into DIR, named after each IN\n"
    "  --to EXT       the outputs' format with -o or OUT -: pcx, png, ppm, pgm, pbm,\n"
    "                 bmp, gif, tif, tiff, jpg, jpeg or webp\n"
    "  -r, --recursive  an IN that is a directory gives the image files below it; their\n"
    "                 outputs keep its tree under -o DIR (IN/a/b.pcx gives DIR/a/b.EXT)\n"
    "  -j, --jobs N   convert N files at once, in worker processes (default: as many as\n"
    "                 there are cores available; -j 1 one after the other)\n"
    "  --verbose, -v  one line for each file done, and the batch's summary\n"
    "  --force, -f    replace an existing output that is read-only (mode 0444)\n"
    "  --no-clobber, -n  leave existing outputs as they are (skipped, exit 0; not with -f)\n"
    "  --compression N  the deflate level of a PNG output, 0 (none, fastest) to 9 (smallest);\n"
    "                 default 6, as the common tools; a large image is compressed on up\n"
    "                 to 8 processors at once\n"
    "  --page N       only page N of a DCX, GIF or TIFF input, written under the\n"
    "                 output's own name\n"
    "  --tiff OUT     write one TIFF file whose pages are the INs in order (a DCX, GIF\n"
    "                 or TIFF input gives every page); if one IN fails, none is written.\n"
    "                 One IN of several pages to an output named .tif does the same\n"
    "  --quality N    1 to 100: of a JPEG output (default 90), or makes a WebP output\n"
    "                 lossy at that quality (WebP is lossless without it)\n"
    "  --dcx OUT      write one DCX file (- for standard output) whose pages are the\n"
    "                 INs in order (each a PCX page written by the module, its type\n"
    "                 chosen as for a .pcx output); if one IN fails, none is written\n"
    "  --partial      when the module fails a read after handing over some lines (a\n"
    "                 file cut short, a read error), still write the output: the lines\n"
    "                 it got, the rest index 0 or black; stderr says \"partial: 312 of\n"
    "                 480 lines\" and the exit status stays 1. The rest is filled in\n"
    "                 only while the whole image is at most 64 MB of pixels (width x\n"
    "                 height x bytes a pixel: 3 for 24-bit colour, 1 for 8 bits or\n"
    "                 fewer, 1/8 for 1-bit); a larger one is cut to the lines it got,\n"
    "                 and stderr says so\n"
    "  --type TYPE    the data type of a PCX output: truecolor24, hicolor16, indexed256,\n"
    "                 gray256, indexed16, blackwhite (default: chosen from the input)\n"
    "  --module PATH  load this module file instead of the one beside the tool\n"
    "  --quiet, -q    no progress bar\n"
    "  --help, -h     show this help\n"
    "\n"
    "Data type of a PCX output, unless --type says otherwise: a 1-bit image gives\n"
    "blackwhite, grey gives gray256, a palette of 16 entries or fewer indexed16, a larger\n"
    "palette indexed256, RGB truecolor24. Going up is always possible (grey or indexed to\n"
    "truecolor24, 1-bit to any type, grey to indexed256, 16 entries to indexed256).\n"
    "Colours are never reduced unless an option below asks for it. When the input's form holds more than the type asked for\n"
    "(RGB for indexed256, indexed16, gray256 or blackwhite; grey for indexed16 or\n"
    "blackwhite; a palette that does not fit), the tool first counts the colours the image\n"
    "really has, in a pass over the file, and converts only when every one of them fits:\n"
    "an RGB image of at most 256 colours becomes indexed256, one of grey pixels gray256.\n"
    "Otherwise the conversion is refused and says why. The one exception is --type\n"
    "hicolor16, the user's explicit request for 16-bit colour: pixels are packed to 5-6-5\n"
    "and the module stores them as a 24-bit PCX file.\n"
    "\n"
    "Other outputs: .png keeps the input's form (1-bit, grey, palette or RGB) and its\n"
    "resolution; .ppm is always RGB (palette applied, grey and 1-bit expanded); .pgm takes\n"
    "grey (and 1-bit) images, .pbm black-and-white ones (the colours counted as above).\n"
    "A PCX output takes its resolution from the input (PNG pHYs, PCX header), else 72 dpi.\n"
    "PNG inputs: transparency is refused (a PCX file holds none). 16-bit samples (PNG,\n"
    "PNM) are scaled to 8 bits, each rounded, with a note once a run (none with -q or\n"
    "--depth 8, or when a reduction is asked for, which starts from 8 bits);\n"
    "an alpha channel that is fully opaque is fine; palette indices beyond the palette\n"
    "are refused. PNG sizes: up to 1000000 x 1000000 pixels, rows streamed; an interlaced\n"
    "PNG is decoded whole, up to 256 MB of rows (beyond that it is refused).\n"
    "\n"
    "The other formats, read:\n"
    "  BMP   Windows (40 to 124-byte headers) and OS/2 files; 1, 4, 8 bits through a\n"
    "        palette, 16, 24, 32 bits (bit fields too); RLE4 and RLE8; either direction.\n"
    "  TGA   colour-mapped, true-colour (15 to 32 bits) and grey; raw or RLE; either origin.\n"
    "  GIF   87a and 89a, interlaced; each frame is a page (scan.gif to out.png writes\n"
    "        out-1.png ...), composed on the screen with the frames before it as viewers\n"
    "        show it (GIF89a disposal); indexed when one colour table covers it, else RGB.\n"
    "  TIFF  every directory a page; strips or tiles; none, PackBits, LZW, Deflate, CCITT\n"
    "        G3/G4 (the predictor and FillOrder 2 too); 1, 2, 4, 8, 16-bit grey\n"
    "        (MinIsBlack or MinIsWhite), palette of 1 to 8 bits, 8 and 16-bit RGB; JPEG or\n"
    "        other compressions, CMYK, YCbCr and separate planes are refused, saying so.\n"
    "  JPEG  baseline and progressive; grey, RGB, CMYK and YCCK (as RGB); the EXIF\n"
    "        orientation is applied.\n"
    "  WebP  lossless and lossy; the first frame of an animation.\n"
    "16-bit samples (TIFF) are refused unless --depth 8, as PNG's. Transparency (a GIF's\n"
    "transparent colour, alpha that is not fully opaque in BMP, TGA, TIFF, WebP) is\n"
    "refused, as PNG's is. Rows are streamed where the format allows (BMP and TGA read\n"
    "backwards by seeking, TIFF strips, JPEG scanlines); a whole frame, up to 256 MB of\n"
    "decoded pixels (beyond that refused), is held for: RLE BMP, bottom-up RLE TGA, a GIF\n"
    "page composed on its screen (a first frame that fills the screen streams, or when\n"
    "interlaced is held as its indices), TIFF tiles (a band of them), an orientation that\n"
    "turns the image (EXIF or TIFF), WebP. libjpeg-turbo holds a progressive JPEG within\n"
    "256 MB too.\n"
    "The other formats, written: .bmp 1 bit (black and white), 4 or 8 (palette, grey as\n"
    "a palette of levels), 24 (RGB), with the resolution; .gif one image of at most 256\n"
    "colours (an RGB input that has more is refused: add --colors 256); .tif every type,\n"
    "1-bit as CCITT G4, the others Deflate, with the resolution; .jpg grey or RGB (an\n"
    "indexed image as RGB) at --quality, with the resolution (JFIF); .webp RGB, lossless\n"
    "or lossy (held whole, at most 16383 x 16383). TGA is not written.\n"
#ifdef _WIN32
    "This Windows build reads and writes PNG through the platform's imaging component\n"
    "(WIC), in the forms and with the refusals above. Its decoder holds the whole\n"
    "image, so a PNG input is taken up to 256 MB decoded (PNG outputs are written a row\n"
    "at a time). Where the platform's encoder does not write a form (Wine's writes them\n"
    "all), the nearest one that holds the same pixels is written, with a note on stderr:\n"
    "1-bit grey as 8-bit grey, a palette at the next index depth up to 8 bits, then RGB;\n"
    "RGB with an opaque alpha channel. The platform's encoder has no compression level:\n"
    "--compression is taken and has no effect there.\n"
#endif
#ifndef Q32PCX_WITH_TIFF
    "GIF, TIFF, JPEG and WebP are not available in this build (BMP and TGA are): they\n"
    "are refused, saying so.\n"
#endif
    "\n"
    "Memory does not grow with the image: one row is held at a time. A progress bar is\n"
    "shown on stderr when it is a terminal and a conversion takes a while. Each output\n"
    "is written under a new temporary name in its directory (.NAME.q32pcx-RANDOM.tmp,\n"
    "created exclusively) and renamed when complete, so a failed conversion leaves no\n"
    "partial file and an existing file untouched. A signal that ends the tool (Ctrl-C,\n"
    "SIGTERM, SIGHUP, SIGPIPE, ...) removes the temporary first and then ends it by the\n"
    "same signal; SIGKILL cannot be caught and leaves the temporary behind.\n"
#ifdef _WIN32
    "On Windows Ctrl-C and Ctrl-Break remove the temporary and end the tool with status\n"
    "130 (129 when the console is closed, 143 at logoff or shutdown).\n"
#endif
    "An output name has at most 255 bytes (on Windows 255 characters, and at most 259\n"
    "with its directory); the temporary's name is cut to fit, a longer output name is\n"
    "refused.\n"
    "An existing output is replaced keeping its permission bits; one that is read-only\n"
    "is refused unless --force; --no-clobber leaves every existing output alone. An\n"
    "output that is a symbolic link keeps the link: its target is replaced.\n"
    "Outputs are compared with every input of the run by the file they name (./a.pcx,\n"
    "a link, on Windows A.PCX or .\\a.pcx name a.pcx): one that is an input is refused,\n"
    "and two outputs of one file refuse the run before anything is written.\n"
    "An input that is no image the tool reads, or a directory without -r, fails like a\n"
    "damaged file: the other inputs are still converted.\n"
    "\n"
    "Batches: -r takes, below each directory, the files whose content or extension shows\n"
    "an image the tool reads (so a README is left out), sorted by name; names starting\n"
    "with '.', links to directories and DIR itself are not walked. Any depth is walked\n"
    "(natively through open directories: paths past the system's limit are converted\n"
    "too). What the walk cannot take (a directory it may not read, the entries of one\n"
    "it may not search, a file it cannot open to see what it is, on Windows a file\n"
    "named like a device: nul.pcx, COM1.x.pcx) fails alone, with its reason, and the\n"
    "rest goes on; the exit status is then 1. With -j the files are\n"
    "converted side by side in processes of their own (the module is one per process,\n"
    "so never in threads); the outputs are byte for byte those of -j 1, and each file's\n"
    "messages are printed together, whole lines, as it ends (on\n"
    "Windows, where each worker is the tool started again and takes every Nth file, a\n"
    "whole line at a time). On a terminal the bar shows the batch's place (3/15) and\n"
    "fits the terminal's width (its window size, else $COLUMNS), long names shortened;\n"
    "TERM=dumb gets no escapes. A batch ends with a summary, \"12 converted, 1 failed,\n"
    "2 skipped\" (each page of a DCX input counted), on a terminal or with --verbose.\n"
    "A signal that ends the tool is sent on to its workers, which remove their\n"
    "temporaries, before the tool clears its bar and ends by the same signal.\n"
    "A failed write gives the system's reason (\"write error: No space left on device\")\n"
    "for every output format, beside the module's own report for a PCX output.\n"
    "\n"
    "Exit status: 0 every file converted (or skipped), 1 a file failed (the module's message and its\n"
    "context on stderr; the other files are still converted), 2 usage error.\n";

// ---- the command line ------------------------------------------------------------------------

struct Arguments {
    SharedOptions shared;
    ReduceOptions reduce;
    std::vector<std::string> files;
    std::string outputDirectory;
    std::string to;
    std::string type;
    std::string compression;
    std::string quality;  // --quality N
    std::string page;  // --page N
    std::string dcx;   // --dcx OUT, or an output named .dcx
    std::string tiff;  // --tiff OUT, or one input of several pages to a .tif
    bool partial = false;
    OutputRules rules;
    bool recursive = false;  // -r: directories give the files below them
    int workers = 0;         // -j N; 0: as many as there are cores
    bool verbose = false;    // --verbose, -v: each file's outcome and the summary
    bool help = false;
};

std::function<std::string(const std::string &, const std::string *)> StoreWorkers(int *into)
{
    return [into](const std::string &name, const std::string *value) -> std::string {
        char *end = nullptr;
        long count = std::strtol(value->c_str(), &end, 10);
        if (value->empty() || *end != '\0' || count < 1 || count > 1024)
            return name + " needs a number of files at once, 1 to 1024";
        *into = (int)count;
        return "";
    };
}

const char outputFormatList[] = "(pcx, png, ppm, pgm, pbm, bmp, gif, tif, tiff, jpg, jpeg, webp)";

// Returns -1 to go on, else the exit code.
int ParseArguments(int argc, char **argv, Arguments *args)
{
    args->shared = ToolDefaults();
    std::vector<OptionSpec> specs = {
        {"-o --output-dir", OptionValue::Required, StoreText(&args->outputDirectory)},
        {"--to", OptionValue::Required, StoreText(&args->to)},
        {"--type", OptionValue::Required, StoreText(&args->type)},
        {"--compression", OptionValue::Required, StoreText(&args->compression)},
        {"--quality", OptionValue::Required, StoreText(&args->quality), "a number from 1 to 100"},
        {"--force -f", OptionValue::None, SetFlag(&args->rules.force)},
        {"--no-clobber -n", OptionValue::None, SetFlag(&args->rules.noClobber)},
        {"--page", OptionValue::Required, StoreText(&args->page), "a page number"},
        {"--dcx", OptionValue::Required, StoreText(&args->dcx), "a file"},
        {"--tiff", OptionValue::Required, StoreText(&args->tiff), "a file"},
        {"--partial", OptionValue::None, SetFlag(&args->partial)},
        {"--recursive -r", OptionValue::None, SetFlag(&args->recursive)},
        {"--jobs -j", OptionValue::Required, StoreWorkers(&args->workers), "a number"},
        {"--verbose -v", OptionValue::None, SetFlag(&args->verbose)},
    };
    AddReduceOptions(&specs, &args->reduce);
    ParsedCommandLine line;
    int code = ParseCommandLine("convert", argc, argv, specs, &args->shared, &line);
    args->files = line.files;
    args->help = line.help;
    return code;
}

// The page number of --page, 0 without it; -1 when it is no page number.
int PageNumber(const std::string &text)
{
    if (text.empty())
        return 0;
    if (text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    int page = std::stoi(text);
    return page >= 1 && page <= dcxMaxPages ? page : -1;
}

// --dcx OUT (or an output named .dcx): every input a page of the one output. -1 to go
// on, else the exit code.
int PlanDcx(Arguments *args)
{
    if (args->dcx.empty() && args->outputDirectory.empty() && args->files.size() == 2 &&
        FormatOfPath(args->files[1]) == Format::Dcx) {
        args->dcx = args->files[1];
        args->files.pop_back();
    }
    if (args->dcx.empty())
        return -1;
    if (!args->outputDirectory.empty() || !args->to.empty() || args->recursive)
        return UsageError("convert", "--dcx names the one output; -o, --to and -r do not go "
                                     "with it");
    if (args->files.empty())
        return UsageError("convert", "no input files");
    int stdinInputs = 0;
    for (const std::string &in : args->files)
        stdinInputs += in == "-";
    if (stdinInputs > 1)
        return UsageError("convert", "- (standard input) is one input, given once");
    return -1;
}

// --tiff OUT, or one input of several pages (DCX, GIF, TIFF) to an output named .tif: every
// image a page of the one TIFF output. -1 to go on, else the exit code.
int PlanTiff(Arguments *args)
{
    if (args->tiff.empty() && args->dcx.empty() && args->outputDirectory.empty() && args->page.empty() &&
        args->files.size() == 2 && FormatOfPath(args->files[1]) == Format::Tiff && args->files[0] != "-") {
        const std::string &in = args->files[0];
        bool pages = IsDcxFile(in.c_str());
        if (!pages) {
            unsigned char head[formatHeadBytes] = {};
            size_t got = 0;
            if (FILE *file = std::fopen(in.c_str(), "rb")) {
                got = std::fread(head, 1, sizeof head, file);
                std::fclose(file);
            }
            Format format = FormatOfContent(head, got);
            std::string unavailable;
            pages = FormatAvailable(format, &unavailable) && FramePageCount(in, format) > 1;
        }
        if (pages) {
            args->tiff = args->files[1];
            args->files.pop_back();
        }
    }
    if (args->tiff.empty())
        return -1;
    if (!args->dcx.empty() || !args->outputDirectory.empty() || !args->to.empty() || args->recursive)
        return UsageError("convert", "--tiff names the one output; --dcx, -o, --to and -r do not go with it");
    if (args->files.empty())
        return UsageError("convert", "no input files");
    std::string unavailable;
    if (!FormatAvailable(Format::Tiff, &unavailable))
        return UsageError("convert", unavailable);
    int stdinInputs = 0;
    for (const std::string &in : args->files)
        stdinInputs += in == "-";
    if (stdinInputs > 1)
        return UsageError("convert", "- (standard input) is one input, given once");
    return -1;
}

// Builds the list of conversions; -1 to go on, else the exit code.
int PlanJobs(const Arguments &args, ConvertSettings *settings, RunOptions *options,
             std::vector<ConvertJob> *jobs)
{
    if (args.rules.force && args.rules.noClobber)
        return UsageError("convert", "--force replaces outputs and --no-clobber keeps them: "
                                     "give one of the two");
    int checked = CheckReduceOptions(args.reduce);
    if (checked >= 0)
        return checked;
    settings->reduce = args.reduce;
    settings->partial = args.partial;
    settings->quiet = args.shared.quiet;
    options->rules = args.rules;
    options->verbose = args.verbose;
    if (args.recursive)
        options->treeRoot = args.outputDirectory;
    options->page = PageNumber(args.page);
    if (options->page < 0)
        return UsageError("convert", "--page needs a page number from 1 to " +
                                         std::to_string(dcxMaxPages) + ", not '" + args.page + "'");
    if (!args.type.empty()) {
        if (!PcxTargetByName(Lower(args.type), &settings->pcxType))
            return UsageError("convert", "unknown --type '" + args.type +
                                             "' (truecolor24, hicolor16, indexed256, gray256, "
                                             "indexed16, blackwhite)");
        settings->typeGiven = true;
    }
    if (!args.compression.empty()) {
        const std::string &level = args.compression;
        if (level.size() != 1 || level[0] < '0' || level[0] > '9')
            return UsageError("convert", "--compression takes 0 to 9, not '" + level + "'");
        settings->pngCompression = level[0] - '0';
    }
    if (!args.quality.empty()) {
        const std::string &q = args.quality;
        int value = q.size() <= 3 && q.find_first_not_of("0123456789") == std::string::npos ? std::stoi(q) : 0;
        if (value < 1 || value > 100)
            return UsageError("convert", "--quality takes 1 to 100, not '" + q + "'");
        settings->quality = value;
    }
    if (!args.dcx.empty() || !args.tiff.empty())
        return -1;  // the inputs are the DCX or TIFF output's pages
    if (args.outputDirectory.empty()) {
        if (args.recursive)
            return UsageError("convert", "-r needs -o DIR --to EXT (the tree is rebuilt under DIR)");
        if (args.files.size() != 2)
            return UsageError("convert", args.files.size() < 2
                                             ? "give an input and an output file"
                                             : "several inputs need -o DIR --to EXT");
        const std::string &out = args.files[1];
        Format format = FormatOfPath(out);
        if (out == "-") {
            if (args.to.empty())
                return UsageError("convert", "- (standard output) needs --to EXT to name its "
                                             "format " + std::string(outputFormatList));
            format = FormatByName(args.to);
            if (format == Format::Unknown || format == Format::Pnm)
                return UsageError("convert",
                                  "unknown --to '" + args.to + "' " + outputFormatList);
        } else if (!args.to.empty()) {
            return UsageError("convert", "--to goes with -o DIR or an output of -; name the "
                                         "output file instead");
        }
        jobs->push_back({args.files[0], out, format, std::string()});
    } else {
        if (args.to.empty())
            return UsageError("convert", "-o DIR needs --to EXT " + std::string(outputFormatList));
        Format to = FormatByName(args.to);
        if (to == Format::Dcx)
            return UsageError("convert", "--to dcx: one DCX file of all the inputs is --dcx OUT");
        if (to == Format::Unknown || to == Format::Pnm)
            return UsageError("convert", "unknown --to '" + args.to + "' " + outputFormatList);
        if (args.files.empty())
            return UsageError("convert", "no input files");
        if (!IsDirectory(args.outputDirectory))
            return UsageError("convert", "'" + args.outputDirectory + "' is not a directory");
        std::string dir = args.outputDirectory;
        if (dir.back() != '/' && dir.back() != '\\')
            dir += '/';
        std::string ext = Lower(args.to);
        if (ext[0] == '.')
            ext.erase(0, 1);
        for (const std::string &in : args.files)
            if (in == "-")
                return UsageError("convert", "- (standard input) needs an output name: "
                                             "convert - OUT, or - - --to EXT");
        std::vector<BatchInput> inputs;
        ExpandInputs(args.files, args.recursive, args.outputDirectory, &inputs);
        std::set<std::string> places;  // two names of one place are caught before anything is written
        for (const BatchInput &input : inputs) {
            if (!input.failure.empty()) {  // told in its place in the batch
                jobs->push_back({input.path, std::string(), to, input.failure});
                continue;
            }
            std::string identity;
            // The output keeps the input's place in the tree walked, its own extension.
            std::string name = input.relative;
            size_t dot = name.rfind('.');
            if (dot != std::string::npos && dot > BaseNameStart(name))
                name.erase(dot);
            std::string out = dir + name + "." + ext;
            // A DCX input writes one output per page.
            // A worker plans the batch its tool has checked already, by name alone: it
            // opens no output that another worker may be renaming into place (Windows
            // does not replace a file open anywhere).
            for (const std::string &written : OutputsOf(input.path, out, options->page, &identity))
                if (!places.insert(IsSliceWorker() ? written : OutputPlaceKey(written)).second)
                    return UsageError("convert",
                                      "two inputs would both be written to '" + written + "'");
            jobs->push_back({input.path, out, to, std::string()});
            if (!identity.empty())
                options->rules.runInputs.emplace(identity, input.path);
        }
    }
    for (const ConvertJob &job : *jobs) {
        if (job.outFormat == Format::Unknown || job.outFormat == Format::Pnm ||
            job.outFormat == Format::Dcx)
            return UsageError("convert", "'" + job.out +
                                             "': unknown output format (.pcx, .png, .ppm, .pgm, "
                                             ".pbm, .bmp, .gif, .tif, .tiff, .jpg, .jpeg, .webp)");
        if (job.outFormat == Format::Tga)
            return UsageError("convert", "'" + job.out + "': TGA files are read, not written; write "
                                             ".png, .tif or .bmp instead");
        std::string unavailable;
        if (!FormatAvailable(job.outFormat, &unavailable))
            return UsageError("convert", "'" + job.out + "': " + unavailable);
        if (!args.quality.empty() && job.outFormat != Format::Jpeg && job.outFormat != Format::Webp)
            return UsageError("convert", "--quality is that of a JPEG or WebP output; '" + job.out +
                                             "' is not one");
        if (!args.compression.empty() && job.outFormat != Format::Png)
            return UsageError("convert", "--compression is the level of a PNG output; '" +
                                             job.out + "' is not one");
        if (settings->typeGiven && job.outFormat != Format::Pcx)
            return UsageError("convert", "--type chooses the data type of a PCX output; '" +
                                             job.out + "' is not one");
    }
    // Before the first job: an output of one job must not replace the input of another
    // (a batch's inputs were looked at while its outputs were planned).
    if (args.outputDirectory.empty())
        options->rules.runInputs = InputsByIdentity({jobs->front().in});
    return -1;
}

// Whether in can be opened and read again: standard input, a pipe or a device cannot.
bool ReadableTwice(const std::string &in)
{
    if (in == "-")
        return false;
#ifndef _WIN32
    struct stat status;
    return stat(in.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
#else
    return true;
#endif
}

// --shared's first pass: the palette of the set, before any output, into settings. -1
// to go on, else the exit code (exitSuccess for a Windows worker of the pass, done).
int SharedPassOne(const PcxModule &module, const std::vector<std::string> &inputs, int workers,
                  std::vector<std::unique_ptr<InputFile>> *kept, RunOptions *options,
                  ConvertSettings *settings)
{
    for (const std::string &in : inputs)
        if (!IsSliceWorker() && !ReadableTwice(in) && !options->keptInputs.count(in)) {
            kept->push_back(std::make_unique<InputFile>());
            options->keptInputs[in] = kept->back().get();  // copied in pass one, read twice
        }
    if (ServeSharedPaletteWorker(module, inputs, *options, settings))
        return exitSuccess;
    if (IsSliceWorker())
        return -1;  // the palette came from the tool
    // A kept input is copied by the process that opens it: this one.
    return ChooseSharedPalette(module, inputs, kept->empty() ? workers : 1, *options, settings);
}

// --save-palette without --shared: the run has one output, whose palette it is. -1 to
// go on, else the exit code.
int CheckSavePalette(const Arguments &args, const std::vector<ConvertJob> &jobs, int page)
{
    const std::string &saved = args.reduce.savePalette;
    if (saved.empty())
        return -1;
    size_t outputs = 0;
    std::string identity, place = OutputPlaceKey(saved);
    std::vector<std::string> written;
    if (!args.dcx.empty()) {
        written.push_back(args.dcx);
        for (const std::string &in : args.files)
            outputs += OutputsOf(in, args.dcx, page, &identity).size();
    } else {
        for (const ConvertJob &job : jobs) {
            std::vector<std::string> ofJob = OutputsOf(job.in, job.out, page, &identity);
            outputs += ofJob.size();
            written.insert(written.end(), ofJob.begin(), ofJob.end());
        }
    }
    for (const std::string &out : written)
        if (out != "-" && OutputPlaceKey(out) == place)
            return UsageError("convert", "--save-palette " + saved + " is an output of the run");
    if (outputs > 1 && !args.reduce.shared)
        return UsageError("convert", "--save-palette writes the palette of one output, or with "
                                     "--shared the one palette of them all");
    return -1;
}

// After the run: --save-palette's file, from the palette the set or the one output
// used. Returns the run's exit code, or exitFileFailed when the palette is not written.
// The existing-file rules hold for it as for an output: never an input of the run, a
// read-only file only with --force, left alone with --no-clobber.
int SavePaletteOfRun(const PcxModule &module, const ReduceOptions &reduce, const Palette &palette,
                     const std::vector<std::string> &inputs, const OutputRules &rules, int code)
{
    if (reduce.savePalette.empty() || palette.count < 0 || (!reduce.shared && code != exitSuccess))
        return code;  // a failed or skipped output has no palette to tell
    std::string error;
    OutputDecision decision = DecideOutput(inputs, reduce.savePalette, rules, &error);
    if (decision == OutputDecision::Skip)
        return code;
    if (decision == OutputDecision::Refuse) {
        std::fprintf(stderr, "q32pcx: %s: %s\n", reduce.savePalette.c_str(), error.c_str());
        return exitFileFailed;
    }
    if (palette.count == 0) {
        std::fprintf(stderr, "q32pcx convert: the output has no palette; %s not written\n",
                     reduce.savePalette.c_str());
        return exitFileFailed;
    }
    if (!SavePaletteFile(module, reduce.savePalette, palette, &error)) {
        std::fprintf(stderr, "q32pcx: %s: %s\n", reduce.savePalette.c_str(), error.c_str());
        return exitFileFailed;
    }
    return code;
}

// A worker's messages without the note on 16-bit samples once the run has told it.
std::string WithoutToldNote(const std::string &messages, bool *told)
{
    std::string line = std::string(wideSamplesNote) + "\n";
    size_t at = messages.find(line);
    if (at == std::string::npos)
        return messages;
    std::string kept = messages;
    if (!*told)
        at = kept.find(line, at + line.size());
    *told = true;
    for (; at != std::string::npos; at = kept.find(line, at))
        kept.erase(at, line.size());
    return kept;
}

}  // namespace

int RunConvert(int argc, char **argv)
{
    Arguments args;
    int code = ParseArguments(argc, argv, &args);
    if (args.help) {
        PutOut(convertHelp);
        PutOut("\n");
        PutOut(reduceHelp);
        return exitSuccess;
    }
    if (code >= 0)
        return code;
    ConvertSettings settings;
    RunOptions options;
    std::vector<ConvertJob> jobs;
    code = PlanDcx(&args);
    if (code >= 0)
        return code;
    code = PlanTiff(&args);
    if (code >= 0)
        return code;
    code = PlanJobs(args, &settings, &options, &jobs);
    if (code < 0)
        code = CheckSavePalette(args, jobs, options.page);
    if (code >= 0)
        return code;
    if (jobs.empty() && args.dcx.empty() && args.tiff.empty()) {
        // Only a walk finds nothing: nothing to do is no failure, but worth a word.
        std::fputs("q32pcx convert: no image files below the directories given\n", stderr);
        return exitSuccess;
    }
    bool onTerminal = !args.shared.quiet && IsTerminal(2) && !IsSliceWorker();
    int workers = args.workers > 0 ? args.workers : AvailableCores();
    bool separate = workers > 1 && jobs.size() > 1 && !IsSliceWorker();
    // Worker processes draw nothing: the batch's bar is the tool's.
    settings.progress = onTerminal && !separate;

    PcxModule module;
    if (!LoadToolModule(args.shared, &module))
        return exitFileFailed;
    if (!settings.reduce.paletteFile.empty()) {
        std::string error;
        if (!LoadPaletteFile(module, settings.reduce.paletteFile, &settings.palette, &error)) {
            std::fprintf(stderr, "q32pcx convert: %s\n", error.c_str());
            UnloadPcxModule(&module);
            return exitFileFailed;
        }
    }
    // Workers remove their own temporaries; the bar is cleared for the shell's line.
    PrepareRunNotes();
    RemoveTemporaryOnSignals([](int signal) {
        StopWorkersFromSignal(signal);
        ClearProgressFromSignal();
    });
    std::vector<std::string> inputs = args.files;  // every image file of the run, in order
    if (args.dcx.empty()) {
        inputs.clear();
        for (const ConvertJob &job : jobs)
            inputs.push_back(job.in);
    }
    std::vector<std::unique_ptr<InputFile>> kept;
    if (settings.reduce.shared) {
        code = SharedPassOne(module, inputs, workers, &kept, &options, &settings);
        if (code >= 0) {
            UnloadPcxModule(&module);
            return code;
        }
    }
    Palette used;
    used.count = -1;  // until an output is planned: none when it is left alone (--no-clobber)
    if (!settings.reduce.savePalette.empty() && !settings.reduce.shared)
        settings.usedPalette = &used;
    const Palette &saved = settings.reduce.shared ? settings.palette : used;
    std::vector<std::string> runInputs = inputs;
    if (!settings.reduce.paletteFile.empty())
        runInputs.push_back(settings.reduce.paletteFile);
    if (!args.dcx.empty()) {
        code = WriteDcxOutput(module, args.files, args.dcx, settings, options);
        code = SavePaletteOfRun(module, settings.reduce, saved, runInputs, options.rules, code);
        UnloadPcxModule(&module);
        return code;
    }
    if (!args.tiff.empty()) {
        code = WriteTiffOutput(module, args.files, args.tiff, settings, options);
        UnloadPcxModule(&module);
        return code;
    }
    JobOutcome counts;  // of every image: a DCX file counts its pages
    BatchProgress progress(onTerminal, jobs.size());
    auto run = [&](size_t index) {
        if (!separate) {
            progress.Clear();
            progress.Starting(index);
        }
        return ConvertJobImages(module, jobs[index], settings, options);
    };
    bool noteTold = false;
    auto finished = [&](size_t index, const JobResult &result) {
        std::string messages = WithoutToldNote(result.messages, &noteTold);
        if (!messages.empty() || !result.trouble.empty()) {
            progress.Clear();
            std::fputs(messages.c_str(), stderr);
            if (!result.trouble.empty())
                std::fprintf(stderr, "q32pcx: %s: %s\n", jobs[index].in.c_str(),
                             result.trouble.c_str());
        }
        counts.converted += result.outcome.converted;
        counts.failed += result.outcome.failed;
        counts.skipped += result.outcome.skipped;
        progress.Done(jobs[index].in);
    };
    if (ServeWorkerSlice(jobs.size(), [&](size_t index) {
            return ConvertJobImages(module, jobs[index], settings, options);
        })) {
        UnloadPcxModule(&module);
        return exitSuccess;  // the tool that started this worker tells the outcome
    }
    RunInWorkers(jobs.size(), separate ? workers : 1, run, finished, [&] { progress.Refresh(); });
    progress.Clear();
    if (args.verbose || (onTerminal && !args.outputDirectory.empty()))
        std::fprintf(stderr, "%u converted, %u failed, %u skipped\n", (unsigned)counts.converted,
                     (unsigned)counts.failed, (unsigned)counts.skipped);
    code = SavePaletteOfRun(module, settings.reduce, saved, runInputs, options.rules,
                            counts.failed ? exitFileFailed : exitSuccess);
    UnloadPcxModule(&module);
    return code;
}
