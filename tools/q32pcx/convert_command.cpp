// q32pcx convert: the command line, the list of conversions it asks for, and the run
// through them; each conversion itself is convert.cpp's.
#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "tools/q32pcx/common.h"
#include "tools/q32pcx/convert.h"
#include "tools/q32pcx/options.h"
#include "tools/q32pcx/output_file.h"
#include "tools/q32pcx/palette_file.h"

namespace {

// RunConvert prints this for --help, then an empty line and reduceHelp, which holds the colour
// options' own text. The list of extensions and types is repeated in PlanJobs' usage errors, and
// the short options in ParseArguments' specs, so a new one has to be added in each place.
const char convertHelp[] =
    "Usage: q32pcx convert [OPTIONS] IN OUT\n"
    "       q32pcx convert [OPTIONS] IN... -o DIR --to EXT\n"
    "\n"
    "Converts images between PCX and PNG or PNM. An input's format comes from its\n"
    "content (PCX, PNG, PNM P1 to P6), else from its extension; an output's from its\n"
    "extension (.pcx, .png, .ppm, .pgm, .pbm) or --to. IN - reads standard input, OUT -\n"
    "writes standard output (with --to EXT): q32pcx convert - - --to ppm < a.pcx.\n"
    "What cannot be sought in (a pipe) is copied to a scratch file in TMPDIR first,\n"
    "since the module seeks; a PNM image read once streams as it comes.\n"
    "PCX files are read and written only through the module (qfPcxFileRead,\n"
    "qfPcxFileWrite); PCX to PCX works too.\n"
    "\n"
    "Options:\n"
    "  -o DIR         write the outputs of all INs into DIR, named after each IN\n"
    "  --to EXT       the outputs' format with -o or OUT -: pcx, png, ppm, pgm or pbm\n"
    "  --force, -f    replace an existing output that is read-only (mode 0444)\n"
    "  --no-clobber, -n  leave existing outputs as they are (skipped, exit 0)\n"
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
    "PNG inputs: transparency is refused (a PCX file holds none), and 16-bit samples (PNM\n"
    "too) unless --depth 8 asks for them to be scaled;\n"
    "an alpha channel that is fully opaque is fine; palette indices beyond the palette\n"
    "are refused. PNG sizes: up to 1000000 x 1000000 pixels, rows streamed; an interlaced\n"
    "PNG is decoded whole, up to 256 MB of rows (beyond that it is refused).\n"
#ifndef Q32PCX_WITH_PNG
    "PNG is not available in this build (the Windows build has no libpng); PCX and PNM\n"
    "work.\n"
#endif
    "\n"
    "Memory does not grow with the image: one row is held at a time. A progress bar is\n"
    "shown on stderr when it is a terminal and a conversion takes a while. Each output\n"
    "is written under a new temporary name in its directory (.NAME.q32pcx-RANDOM.tmp,\n"
    "created exclusively) and renamed when complete, so a failed conversion leaves no\n"
    "partial file and an existing file untouched. A signal that ends the tool (Ctrl-C,\n"
    "SIGTERM, SIGHUP, SIGPIPE, ...) removes the temporary first and then ends it by the\n"
    "same signal; SIGKILL cannot be caught and leaves the temporary behind.\n"
    "An existing output is replaced keeping its permission bits; one that is read-only\n"
    "is refused unless --force; --no-clobber leaves every existing output alone. An\n"
    "output that is a symbolic link keeps the link: its target is replaced.\n"
    "An input that is no image the tool reads, or a directory, fails like a damaged file:\n"
    "the other inputs are still converted.\n"
    "\n"
    "Exit status: 0 every file converted (or skipped), 1 a file failed (the module's message and its\n"
    "context on stderr; the other files are still converted), 2 usage error.\n";

// Compares what the paths lead to, not their spelling: off Windows a.pcx, ./a.pcx and a hard or
// symbolic link to it all match. When either path cannot be examined the answer is false, which is
// the usual case of an output that does not exist yet.
bool SameFile(const std::string &a, const std::string &b)
{
    struct stat first, second;
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0)
        return false;
#ifdef _WIN32
    // The C runtime's stat gives no usable inode number on Windows, so the names are compared
    // instead, ignoring case as its file systems normally do.
    return Lower(a) == Lower(b);
#else
    // An inode number is unique only within its device, so both have to agree.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

// Absent lets the conversion go ahead, the other two are skipped under --no-clobber, and ReadOnly
// is a failure unless --force is given.
enum class OutputState { Absent, Writable, ReadOnly };

// An existing output that its owner may not write (mode 0444) is replaced only with
// --force, whoever runs the tool (root too, who could write it anyway).
OutputState ExistingOutput(const std::string &path)
{
    struct stat status;
    // A failed stat counts as Absent whatever its cause. Since stat follows links, a symbolic link
    // is judged by its target, and one that leads nowhere is Absent.
    if (stat(path.c_str(), &status) != 0)
        return OutputState::Absent;
    // Mode 0644 has the owner's write bit and gives Writable, 0444 gives ReadOnly. For root and
    // the owner this bit alone decides, because access() would tell root that nearly everything is
    // writable.
    bool writable = (status.st_mode & S_IWUSR) != 0;
#ifndef _WIN32
    // For any other user the owner's bit says nothing, so the system is asked: another user's 0644
    // file has the bit set, yet comes out ReadOnly here.
    if (geteuid() != 0 && geteuid() != status.st_uid)
        writable = access(path.c_str(), W_OK) == 0;
#endif
    return writable ? OutputState::Writable : OutputState::ReadOnly;
}

bool IsDirectory(const std::string &path)
{
    struct stat status;
    // The file type is a field of several bits, not a flag, so it is masked and compared whole: a
    // block device (0060000) shares a bit with S_IFDIR (0040000) and would pass a plain bit test.
    return stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR;
}

// ---- the command line ------------------------------------------------------------------------

struct Arguments {
    SharedOptions shared;
    ReduceOptions reduce;
    // The names in command-line order: exactly IN and OUT without -o, inputs alone with it.
    std::vector<std::string> files;
    // Empty means that -o was not given, and this is what chooses between PlanJobs' two forms.
    std::string outputDirectory;
    // Kept as typed; PlanJobs lowers its case and drops a leading dot before using it in a file
    // name.
    std::string to;
    std::string type;
    bool force = false;      // --force, -f: replace outputs the user may not write
    bool noClobber = false;  // --no-clobber, -n: leave existing outputs, counted as skipped
    bool help = false;
};

// Returns -1 to go on, else the exit code.
int ParseArguments(int argc, char **argv, Arguments *args)
{
    // The defaults go in before parsing, since ParseCommandLine is handed the same struct; set
    // afterwards, they would wipe out the user's options.
    args->shared = ToolDefaults();
    // Each entry lists its spellings separated by a space and holds a pointer into *args, so *args
    // must stay where it is until ParseCommandLine has returned.
    std::vector<OptionSpec> specs = {
        {"-o --output-dir", OptionValue::Required, StoreText(&args->outputDirectory)},
        {"--to", OptionValue::Required, StoreText(&args->to)},
        {"--type", OptionValue::Required, StoreText(&args->type)},
        {"--force -f", OptionValue::None, SetFlag(&args->force)},
        {"--no-clobber -n", OptionValue::None, SetFlag(&args->noClobber)},
    };
    AddReduceOptions(&specs, &args->reduce);
    ParsedCommandLine line;
    int code = ParseCommandLine("convert", argc, argv, specs, &args->shared, &line);
    // Copied whatever the code is, because RunConvert looks at help before it looks at the code.
    args->files = line.files;
    args->help = line.help;
    return code;
}

// Builds the list of conversions; -1 to go on, else the exit code.
int PlanJobs(const Arguments &args, ConvertSettings *settings, std::vector<ConvertJob> *jobs)
{
    int checked = CheckReduceOptions(args.reduce);
    if (checked >= 0)
        return checked;
    settings->reduce = args.reduce;
    if (!args.type.empty()) {
        if (!PcxTargetByName(Lower(args.type), &settings->pcxType))
            return UsageError("convert", "unknown --type '" + args.type +
                                             "' (truecolor24, hicolor16, indexed256, gray256, "
                                             "indexed16, blackwhite)");
        // Recorded apart from pcxType so that the loop at the end can refuse --type for an output
        // that is not PCX, while a default type passes.
        settings->typeGiven = true;
    }
    if (args.outputDirectory.empty()) {
        if (args.files.size() != 2)
            return UsageError("convert", args.files.size() < 2
                                             ? "give an input and an output file"
                                             : "several inputs need -o DIR --to EXT");
        const std::string &out = args.files[1];
        // An extension that names no format is not refused here but in the loop at the end, which
        // checks the jobs of both forms.
        Format format = FormatOfPath(out);
        if (out == "-") {
            if (args.to.empty())
                return UsageError("convert", "- (standard output) needs --to EXT to name its "
                                             "format (pcx, png, ppm, pgm, pbm)");
            format = FormatByName(args.to);
            // Format::Pnm is refused along with Unknown because it does not say which of ppm, pgm
            // and pbm to write.
            if (format == Format::Unknown || format == Format::Pnm)
                return UsageError("convert",
                                  "unknown --to '" + args.to + "' (pcx, png, ppm, pgm, pbm)");
        } else if (!args.to.empty()) {
            // A named output file already has its format from its extension, which --to could only
            // repeat or contradict.
            return UsageError("convert", "--to goes with -o DIR or an output of -; name the "
                                         "output file instead");
        }
        jobs->push_back({args.files[0], out, format});
    } else {
        if (args.to.empty())
            return UsageError("convert", "-o DIR needs --to EXT (pcx, png, ppm, pgm, pbm)");
        Format to = FormatByName(args.to);
        if (to == Format::Unknown || to == Format::Pnm)
            return UsageError("convert", "unknown --to '" + args.to + "' (pcx, png, ppm, pgm, pbm)");
        if (args.files.empty())
            return UsageError("convert", "no input files");
        if (!IsDirectory(args.outputDirectory))
            return UsageError("convert", "'" + args.outputDirectory + "' is not a directory");
        std::string dir = args.outputDirectory;
        // back() is sound because this branch has a non-empty directory name. Either separator is
        // accepted as the last character, so "out" and "out/" both give "out/".
        if (dir.back() != '/' && dir.back() != '\\')
            dir += '/';
        // The extension is normalised for the file name: ".PNG" becomes "png", so that the output
        // is not called "photo..PNG".
        std::string ext = Lower(args.to);
        if (ext[0] == '.')
            ext.erase(0, 1);
        std::set<std::string> outputs;
        for (const std::string &in : args.files) {
            if (in == "-")
                return UsageError("convert", "- (standard input) needs an output name: "
                                             "convert - OUT, or - - --to EXT");
            std::string base = in.substr(BaseNameStart(in));
            size_t dot = base.rfind('.');
            // Only the last extension goes: "photo.v2.pcx" with --to png becomes "photo.v2.png". A
            // dot at position 0 is part of the name, so ".scan" becomes ".scan.png" rather than
            // ".png".
            if (dot != std::string::npos && dot > 0)
                base.erase(dot);
            std::string out = dir + base + "." + ext;
            // x/a.pcx and y/a.pcx, or a.pcx and a.ppm, lead to the same output, where the second
            // would replace the first. The whole run is refused before anything is written.
            if (!outputs.insert(out).second)
                return UsageError("convert", "two inputs would both be written to '" + out + "'");
            jobs->push_back({in, out, to});
        }
    }
    // Every job is checked before the first one runs, so a usage error never leaves some of the
    // files converted.
    for (const ConvertJob &job : *jobs) {
        if (job.outFormat == Format::Unknown || job.outFormat == Format::Pnm)
            return UsageError("convert", "'" + job.out +
                                             "': unknown output format (.pcx, .png, .ppm, .pgm, "
                                             ".pbm)");
        if (settings->typeGiven && job.outFormat != Format::Pcx)
            return UsageError("convert", "--type chooses the data type of a PCX output; '" +
                                             job.out + "' is not one");
#ifndef Q32PCX_WITH_PNG
        if (job.outFormat == Format::Png)
            return UsageError("convert", "PNG is not available in this build");
#endif
    }
    return -1;
}

}  // namespace

// Settles all usage errors first, then loads the module and the palette file, on which every
// conversion may depend, and only then runs the jobs in order. A failure before the loop ends the
// command; one inside it is reported and counted, and the next job follows.
int RunConvert(int argc, char **argv)
{
    Arguments args;
    int code = ParseArguments(argc, argv, &args);
    // Help is tested before the code, so asking for it prints the text and succeeds whatever code
    // parsing returned.
    if (args.help) {
        std::fputs(convertHelp, stdout);
        std::fputs("\n", stdout);
        std::fputs(reduceHelp, stdout);
        return exitSuccess;
    }
    if (code >= 0)
        return code;
    ConvertSettings settings;
    std::vector<ConvertJob> jobs;
    code = PlanJobs(args, &settings, &jobs);
    if (code >= 0)
        return code;
    // Descriptor 2 is stderr, where the bar is drawn; redirected to a file, it gets none.
    settings.progress = !args.shared.quiet && IsTerminal(2);

    PcxModule module;
    if (!LoadToolModule(args.shared, &module))
        return exitFileFailed;
    // Read once for the whole run and through the module, hence after LoadToolModule. From here on
    // each return has to unload the module first.
    if (!settings.reduce.paletteFile.empty()) {
        std::string error;
        if (!LoadPaletteFile(module, settings.reduce.paletteFile, &settings.palette, &error)) {
            std::fprintf(stderr, "q32pcx convert: %s\n", error.c_str());
            UnloadPcxModule(&module);
            return exitFileFailed;
        }
    }
    // Installed before the first conversion, so that no temporary file exists while a signal would
    // still leave it behind.
    RemoveTemporaryOnSignals();
    int failed = 0;
    for (const ConvertJob &job : jobs) {
        FileFailure failure;
        // "-" stands for standard output, so a file that happens to have that name is not looked
        // at.
        OutputState state = job.out == "-" ? OutputState::Absent : ExistingOutput(job.out);
        // Tested first, so --no-clobber wins over --force and over the checks below. A skipped job
        // does not count as failed, and the exit status can still be 0.
        if (state != OutputState::Absent && args.noClobber)
            continue;  // skipped, as asked
        // Comes before the read-only test, so --force cannot get past it.
        if (job.in != "-" && job.out != "-" && SameFile(job.in, job.out)) {
            failure.message = "the output would replace the input; choose another name";
        } else if (state == OutputState::ReadOnly && !args.force) {
            failure.message = "the output " + job.out + " exists and is read-only; --force "
                              "replaces it";
        } else {
            // Memory that runs out is this file's failure; the others are still converted.
            try {
                // Success goes straight to the next job; whatever falls out of this chain is a
                // failure and is counted and reported below.
                if (ConvertFile(module, job, settings, &failure))
                    continue;
            } catch (const std::bad_alloc &) {
                // The conversion's output file has removed its temporary on the way out.
                failure = FileFailure{};
                failure.message = "out of memory";
            }
        }
        ++failed;
        PrintFileReports(job.in.c_str(), failure.reports,
                         failure.message.empty() ? "conversion failed" : failure.message);
        // With reports present, the tool's own message gets a line of its own after them; without
        // reports it has already been handed over above.
        if (!failure.reports.empty() && !failure.message.empty())
            std::fprintf(stderr, "q32pcx: %s: %s\n", job.in.c_str(), failure.message.c_str());
    }
    UnloadPcxModule(&module);
    return failed ? exitFileFailed : exitSuccess;
}
