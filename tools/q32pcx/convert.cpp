// q32pcx convert: PCX ↔ PNG / PPM / PGM / PBM, and PCX → PCX, one row at a time.
// Every PCX byte is read or written by the module; the tool only moves rows between
// the module's line callbacks and the other formats' row readers and writers.
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tools/q32pcx/common.h"
#include "tools/q32pcx/convert_census.h"
#include "tools/q32pcx/convert_reduce.h"
#include "tools/q32pcx/convert_rows.h"
#include "tools/q32pcx/image_io.h"
#include "tools/q32pcx/output_file.h"
#include "tools/q32pcx/palette_file.h"
#include "tools/q32pcx/pcx_io.h"
#include "tools/q32pcx/progress.h"
#include "tools/q32pcx/quantize.h"

namespace {

const char convertHelp[] =
    "Usage: q32pcx convert [OPTIONS] IN OUT\n"
    "       q32pcx convert [OPTIONS] IN... -o DIR --to EXT\n"
    "\n"
    "Converts images between PCX and PNG or PNM. The format of each file comes from its\n"
    "extension: .pcx, .png, .ppm, .pgm, .pbm (and .pnm for input, any of P1 to P6).\n"
    "PCX files are read and written only through the module (qfPcxFileRead,\n"
    "qfPcxFileWrite); PCX to PCX works too.\n"
    "\n"
    "Options:\n"
    "  -o DIR         write the outputs of all INs into DIR, named after each IN\n"
    "  --to EXT       the outputs' format with -o: pcx, png, ppm, pgm or pbm\n"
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
    "\n"
    "Exit status: 0 every file converted, 1 a file failed (the module's message and its\n"
    "context on stderr; the other files are still converted), 2 usage error.\n";

enum class Format { Unknown, Pcx, Png, Ppm, Pgm, Pbm, Pnm };

std::string Lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

Format FormatByName(const std::string &ext)
{
    std::string e = Lower(ext);
    if (!e.empty() && e[0] == '.')
        e.erase(0, 1);
    if (e == "pcx")
        return Format::Pcx;
    if (e == "png")
        return Format::Png;
    if (e == "ppm")
        return Format::Ppm;
    if (e == "pgm")
        return Format::Pgm;
    if (e == "pbm")
        return Format::Pbm;
    if (e == "pnm")
        return Format::Pnm;
    return Format::Unknown;
}

Format FormatOfPath(const std::string &path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < BaseNameStart(path))
        return Format::Unknown;
    return FormatByName(path.substr(dot));
}

bool SameFile(const std::string &a, const std::string &b)
{
    struct stat first, second;
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0)
        return false;
#ifdef _WIN32
    return Lower(a) == Lower(b);
#else
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

bool IsDirectory(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR;
}

// ---- one conversion --------------------------------------------------------------------------

struct Job {
    std::string in, out;
    Format inFormat, outFormat;
};

struct Settings {
    ReduceOptions reduce;
    Palette palette;  // --palette FILE's
    bool typeGiven = false;
    Target pcxType = Target::PcxTrueColor24;
    bool progress = false;
};

Target OutputTarget(Format format, const Settings &settings, const ImageInfo &source)
{
    switch (format) {
    case Format::Pcx:
        return settings.typeGiven ? settings.pcxType : AutomaticPcxTarget(source);
    case Format::Ppm:
        return Target::Ppm;
    case Format::Pgm:
        return Target::Pgm;
    case Format::Pbm:
        return Target::Pbm;
    default:
        return Target::PngSame;
    }
}

std::unique_ptr<RowWriter> CreateWriter(Format format, FILE *file, const ImageInfo &target,
                                        std::string *error)
{
    switch (format) {
    case Format::Ppm:
        return CreatePnmWriter(file, PnmKind::Ppm, target, error);
    case Format::Pgm:
        return CreatePnmWriter(file, PnmKind::Pgm, target, error);
    case Format::Pbm:
        return CreatePnmWriter(file, PnmKind::Pbm, target, error);
#ifdef Q32PCX_WITH_PNG
    case Format::Png:
        return CreatePngWriter(file, target, error);
#endif
    default:
        std::fclose(file);
        *error = "this build cannot write the format";
        return nullptr;
    }
}

class Conversion {
public:
    Conversion(const PcxModule &module, const Job &job, const Settings &settings)
        : module_(module), job_(job), settings_(settings) {}

    // True when the output is complete under its final name.
    bool Run(FileFailure *failure);

private:
    bool OpenInput(FileFailure *failure);
    bool ForEachRow(const std::function<bool(const uint8_t *row)> &onRow, FileFailure *failure);
    bool CountColours(FileFailure *failure);
    bool Plan(FileFailure *failure);
    bool PlanReduced(FileFailure *failure);
    bool ChooseColours(Palette *palette, FileFailure *failure);
    bool ToPcx(HFILE file, FileFailure *failure);
    bool ToImageFile(FILE *file, FileFailure *failure);

    const PcxModule &module_;
    const Job &job_;
    const Settings &settings_;
    PcxSource pcx_;
    FileFailure readFailure_;  // a PCX input's, filled by its reader until that ends
    std::unique_ptr<RowReader> reader_;
    ImageInfo source_, target_;
    int dataType_ = 0;
    std::unique_ptr<ColourCensus> census_;
    std::unique_ptr<RowTransform> transform_;
};

bool Conversion::OpenInput(FileFailure *failure)
{
    reader_.reset();
    HostReleaseImage(&pcx_.image);
    if (job_.inFormat == Format::Pcx) {
        if (!OpenPcxSource(module_, job_.in.c_str(), &pcx_, failure))
            return false;
        source_ = pcx_.info;
        return true;
    }
    std::string error;
    if (job_.inFormat == Format::Png) {
#ifdef Q32PCX_WITH_PNG
        reader_ = OpenPngReader(job_.in.c_str(), &error, settings_.reduce.depth8);
#else
        error = "PNG is not available in this build";
#endif
    } else {
        reader_ = OpenPnmReader(job_.in.c_str(), &error, settings_.reduce.depth8);
    }
    if (!reader_) {
        failure->message = error;
        return false;
    }
    source_ = reader_->info();
    return true;
}

bool Conversion::ForEachRow(const std::function<bool(const uint8_t *row)> &onRow,
                            FileFailure *failure)
{
    if (job_.inFormat == Format::Pcx)
        return ReadPcxRows(module_, &pcx_, onRow, failure);
    std::vector<uint8_t> row(RowBytes(source_));
    for (int y = 0; y < source_.height; ++y) {
        if (!reader_->ReadRow(row.data())) {
            failure->message = reader_->error();
            return false;
        }
        if (!onRow(row.data()))
            return false;
    }
    return true;
}

// The first of two passes: the colours the image has. Then the input is opened again
// for the conversion itself.
bool Conversion::CountColours(FileFailure *failure)
{
    census_ = std::make_unique<ColourCensus>(source_);
    bool tooMany = false;
    {
        Progress progress(settings_.progress, job_.in + " (counting colours)", source_.height);
        auto count = [&](const uint8_t *row) {
            if (!census_->Add(row)) {
                tooMany = true;  // no need to look further
                return false;
            }
            progress.Step();
            return true;
        };
        if (!ForEachRow(count, failure) && !tooMany)
            return false;
    }
    *failure = FileFailure{};
    return OpenInput(failure);
}

// Chooses the target's form: from the input's form when that settles it, else from the
// colours the image has.
bool Conversion::Plan(FileFailure *failure)
{
    if (settings_.reduce.Reduces())
        return PlanReduced(failure);
    Target target = OutputTarget(job_.outFormat, settings_, source_);
    dataType_ = TargetDataType(target);
    std::string refusal;
    if (PlanTarget(source_, target, &target_, &refusal)) {
        transform_ = std::make_unique<RowConverter>(source_, target_);
        return true;
    }
    if (!TargetMayFitPixels(source_, target)) {
        failure->message = refusal + ReductionHint(target);
        return false;
    }
    if (!CountColours(failure))
        return false;
    if (!PlanFromCensus(source_, target, *census_, &target_, &failure->message)) {
        failure->message += ReductionHint(target);
        return false;
    }
    transform_ = std::make_unique<CensusMapper>(source_, target_, *census_);
    return true;
}

// The first pass of --colors: the histogram of the image's colours, and the palette
// chosen from it. Then the input is opened again for the second.
bool Conversion::ChooseColours(Palette *palette, FileFailure *failure)
{
    ColourHistogram histogram;
    ImageInfo rgb = source_;
    rgb.form = PixelForm::Rgb24;
    RowConverter toRgb(source_, rgb);
    std::vector<uint8_t> row(RowBytes(rgb));
    {
        Progress progress(settings_.progress, job_.in + " (counting colours)", source_.height);
        auto count = [&](const uint8_t *in) {
            if (source_.form != PixelForm::Rgb24) {
                toRgb.Convert(in, row.data());
                in = row.data();
            }
            histogram.AddRow(in, source_.width);
            progress.Step();
            return true;
        };
        if (!ForEachRow(count, failure))
            return false;
    }
    ChosenPalette chosen;
    if (!ChoosePalette(histogram, settings_.reduce.colors, &chosen, &failure->message))
        return false;
    *palette = chosen.palette;
    return OpenInput(failure);
}

// The reduction asked for first, then the usual conversion of the reduced image to the
// output's form.
bool Conversion::PlanReduced(FileFailure *failure)
{
    Palette palette = settings_.palette;
    if (settings_.reduce.colors > 0 && !ChooseColours(&palette, failure))
        return false;
    ImageInfo reduced;
    std::unique_ptr<RowTransform> stage = PlanReduction(settings_.reduce, source_, palette, &reduced);
    Target target = OutputTarget(job_.outFormat, settings_, reduced);
    dataType_ = TargetDataType(target);
    std::string refusal;
    if (!PlanTarget(reduced, target, &target_, &refusal)) {
        failure->message = refusal + ReductionHint(target);
        return false;
    }
    transform_ = ChainTransforms(std::move(stage), std::make_unique<RowConverter>(reduced, target_),
                                 RowBytes(reduced));
    return true;
}

bool Conversion::ToPcx(HFILE file, FileFailure *failure)
{
    if (job_.inFormat == Format::Pcx)
        reader_ = PcxRowReader(module_, &pcx_, &readFailure_);
    const RowTransform &converter = *transform_;
    std::vector<uint8_t> row(converter.identity() ? 0 : RowBytes(source_));
    Progress progress(settings_.progress, job_.in, source_.height);
    RowReader *reader = reader_.get();
    bool readFailed = false;
    auto fill = [&](uint8_t *line) {
        uint8_t *into = converter.identity() ? line : row.data();
        if (!reader->ReadRow(into)) {
            readFailed = true;
            return false;
        }
        if (!converter.identity())
            converter.Convert(into, line);
        progress.Step();
        return true;
    };
    bool written = WritePcxFile(module_, file, target_, dataType_, fill, failure);
    if (readFailed) {
        // Only the input's trouble is worth telling: the write merely stopped.
        failure->message = reader->error();
        failure->reports = std::move(readFailure_.reports);
    }
    return written;
}

bool Conversion::ToImageFile(FILE *file, FileFailure *failure)
{
    std::string error;
    std::unique_ptr<RowWriter> writer = CreateWriter(job_.outFormat, file, target_, &error);
    if (!writer) {
        failure->message = error;
        return false;
    }
    const RowTransform &converter = *transform_;
    std::vector<uint8_t> converted(converter.identity() ? 0 : RowBytes(target_));
    Progress progress(settings_.progress, job_.in, source_.height);
    auto put = [&](const uint8_t *row) {
        if (!converter.identity()) {
            converter.Convert(row, converted.data());
            row = converted.data();
        }
        if (!writer->WriteRow(row)) {
            failure->message = writer->error();
            return false;
        }
        progress.Step();
        return true;
    };
    if (!ForEachRow(put, failure))
        return false;
    if (!writer->Finish()) {
        failure->message = writer->error();
        return false;
    }
    return true;
}

bool Conversion::Run(FileFailure *failure)
{
    if (!OpenInput(failure))
        return false;
    if (job_.outFormat == Format::Pcx &&
        !FitsSizeLimits(source_, pcxSizeLimits, &failure->message))
        return false;
    if (!Plan(failure))
        return false;
    OutputFile output;
    bool done = output.Create(job_.out, &failure->message);
    if (done && job_.outFormat == Format::Pcx) {
        done = ToPcx(output.handle(), failure);
    } else if (done) {
        FILE *stream = output.TakeStream(&failure->message);
        done = stream && ToImageFile(stream, failure);
    }
    // The output's own trouble names the output: the report line names the input.
    if (!done && failure->message.compare(0, 13, "cannot create") == 0)
        failure->message += " (output " + job_.out + ")";
    std::string error;
    if (done && !output.Commit(&error)) {
        failure->message = error + " (output " + job_.out + ")";
        done = false;
    }
    return done;
}

// ---- the command line ------------------------------------------------------------------------

struct Arguments {
    SharedOptions shared;
    ReduceOptions reduce;
    std::vector<std::string> files;
    std::string outputDirectory;
    std::string to;
    std::string type;
    bool help = false;
};

// Returns -1 to go on, else the exit code.
int ParseArguments(int argc, char **argv, Arguments *args)
{
    args->shared = ToolDefaults();
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (onlyFiles || a[0] != '-' || a[1] == 0) {
            args->files.push_back(a);
            continue;
        }
        if (std::strcmp(a, "--") == 0) {
            onlyFiles = true;
            continue;
        }
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            args->help = true;
            return -1;
        }
        int taken = ParseSharedOption("convert", argc, argv, &i, &args->shared);
        if (taken < 0)
            return exitUsage;
        if (taken > 0)
            continue;
        taken = ParseReduceOption(argc, argv, &i, &args->reduce);
        if (taken < 0)
            return exitUsage;
        if (taken > 0)
            continue;
        std::string *value = nullptr;
        std::string name = a;
        size_t equals = name.find('=');
        std::string inlineValue;
        bool hasInline = name.compare(0, 2, "--") == 0 && equals != std::string::npos;
        if (hasInline) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        if (name == "-o" || name == "--output-dir")
            value = &args->outputDirectory;
        else if (name == "--to")
            value = &args->to;
        else if (name == "--type")
            value = &args->type;
        else
            return UsageError("convert", "unknown option '" + std::string(a) + "'");
        if (hasInline) {
            *value = inlineValue;
        } else {
            if (i + 1 >= argc)
                return UsageError("convert", name + " needs a value");
            *value = argv[++i];
        }
        if (value->empty())
            return UsageError("convert", name + " needs a value");
    }
    return -1;
}

// Builds the list of conversions; -1 to go on, else the exit code.
int PlanJobs(const Arguments &args, Settings *settings, std::vector<Job> *jobs)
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
        settings->typeGiven = true;
    }
    if (args.outputDirectory.empty()) {
        if (!args.to.empty())
            return UsageError("convert", "--to goes with -o DIR; name the output file instead");
        if (args.files.size() != 2)
            return UsageError("convert", args.files.size() < 2
                                             ? "give an input and an output file"
                                             : "several inputs need -o DIR --to EXT");
        jobs->push_back({args.files[0], args.files[1], FormatOfPath(args.files[0]),
                         FormatOfPath(args.files[1])});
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
        if (dir.back() != '/' && dir.back() != '\\')
            dir += '/';
        std::string ext = Lower(args.to);
        if (ext[0] == '.')
            ext.erase(0, 1);
        std::set<std::string> outputs;
        for (const std::string &in : args.files) {
            std::string base = in.substr(BaseNameStart(in));
            size_t dot = base.rfind('.');
            if (dot != std::string::npos && dot > 0)
                base.erase(dot);
            std::string out = dir + base + "." + ext;
            if (!outputs.insert(out).second)
                return UsageError("convert", "two inputs would both be written to '" + out + "'");
            jobs->push_back({in, out, FormatOfPath(in), to});
        }
    }
    for (const Job &job : *jobs) {
        if (job.inFormat == Format::Unknown)
            return UsageError("convert", "'" + job.in +
                                             "': unknown input format (.pcx, .png, .ppm, .pgm, "
                                             ".pbm, .pnm)");
        if (job.outFormat == Format::Unknown || job.outFormat == Format::Pnm)
            return UsageError("convert", "'" + job.out +
                                             "': unknown output format (.pcx, .png, .ppm, .pgm, "
                                             ".pbm)");
        if (settings->typeGiven && job.outFormat != Format::Pcx)
            return UsageError("convert", "--type chooses the data type of a PCX output; '" +
                                             job.out + "' is not one");
#ifndef Q32PCX_WITH_PNG
        if (job.inFormat == Format::Png || job.outFormat == Format::Png)
            return UsageError("convert", "PNG is not available in this build");
#endif
    }
    return -1;
}

}  // namespace

int RunConvert(int argc, char **argv)
{
    Arguments args;
    int code = ParseArguments(argc, argv, &args);
    if (args.help) {
        std::fputs(convertHelp, stdout);
        std::fputs("\n", stdout);
        std::fputs(reduceHelp, stdout);
        return exitSuccess;
    }
    if (code >= 0)
        return code;
    Settings settings;
    std::vector<Job> jobs;
    code = PlanJobs(args, &settings, &jobs);
    if (code >= 0)
        return code;
    settings.progress = !args.shared.quiet && IsTerminal(2);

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
    RemoveTemporaryOnSignals();
    int failed = 0;
    for (const Job &job : jobs) {
        FileFailure failure;
        if (SameFile(job.in, job.out)) {
            failure.message = "the output would replace the input; choose another name";
        } else {
            // Memory that runs out is this file's failure; the others are still converted.
            try {
                Conversion conversion(module, job, settings);
                if (conversion.Run(&failure))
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
        if (!failure.reports.empty() && !failure.message.empty())
            std::fprintf(stderr, "q32pcx: %s: %s\n", job.in.c_str(), failure.message.c_str());
    }
    UnloadPcxModule(&module);
    return failed ? exitFileFailed : exitSuccess;
}
