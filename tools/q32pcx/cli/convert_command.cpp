// q32pcx convert: the command line, the list of conversions it asks for, and the run
// through them; each conversion itself is convert.cpp's.

#include <cerrno>
#include <cstdio>
#include <cstring>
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
#include "tools/q32pcx/cli/convert_command_platform.h"
#include "tools/q32pcx/cli/module_load.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/reduce_options.h"
#include "tools/q32pcx/cli/usage.h"
#include "tools/q32pcx/convert/convert.h"
#include "tools/q32pcx/convert/convert_dcx.h"
#include "tools/q32pcx/convert/convert_inputs.h"
#include "tools/q32pcx/convert/convert_tiff.h"
#include "tools/q32pcx/convert/job_records.h"
#include "tools/q32pcx/convert/palette_file.h"
#include "tools/q32pcx/convert/palette_save.h"
#include "tools/q32pcx/convert/run_notes.h"
#include "tools/q32pcx/convert/shared_palette.h"
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/files/path_name.h"
#include "tools/q32pcx/files/scratch_directory.h"
#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/formats/format_io.h"
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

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
    std::string filesFrom;   // --files-from LIST
    bool nullNames = false;  // -0: LIST's names end with NUL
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

CommandEnd ParseArguments(int argc, char **argv, Arguments *args)
{
    args->shared = ToolDefaults();
    std::vector<OptionSpec> specs = {
        {OptionId::Output, StoreText(&args->outputDirectory)},
        {OptionId::To, StoreText(&args->to)},
        {OptionId::Type, StoreText(&args->type)},
        {OptionId::Compression, StoreText(&args->compression)},
        {OptionId::Force, SetFlag(&args->rules.force)},
        {OptionId::NoClobber, SetFlag(&args->rules.noClobber)},
        {OptionId::Page, StoreText(&args->page)},
        {OptionId::Dcx, StoreText(&args->dcx)},
        {OptionId::Partial, SetFlag(&args->partial)},
        {OptionId::Recursive, SetFlag(&args->recursive)},
        {OptionId::Jobs, StoreWorkers(&args->workers)},
        {OptionId::Verbose, SetFlag(&args->verbose)},
        {OptionId::FilesFrom, StoreText(&args->filesFrom)},
        {OptionId::Null, SetFlag(&args->nullNames)},
        {OptionId::Quality, StoreText(&args->quality)},
        {OptionId::Tiff, StoreText(&args->tiff)},
    };
    AddReduceOptions(&specs, &args->reduce);
    ParsedCommandLine line;
    CommandEnd end = ParseCommandLine("convert", argc, argv, specs, &args->shared, &line);
    args->files = line.files;
    return end;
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

// The inputs named in --files-from LIST, one a line or (-0) each ended by NUL, after
// those of the command line.
CommandEnd ReadFilesFrom(Arguments *args)
{
    if (args->filesFrom.empty()) {
        if (args->nullNames)
            return UsageError("convert", "-0 says how the names of --files-from LIST end; give "
                                         "--files-from too");
        return std::nullopt;
    }
    bool fromStdin = args->filesFrom == "-";
    for (const std::string &in : args->files)
        if (fromStdin && in == "-")
            return UsageError("convert", "--files-from - reads the names from standard input; "
                                         "it cannot be an image too");
    std::FILE *list = fromStdin ? stdin : std::fopen(args->filesFrom.c_str(), "rb");
    if (!list) {
        TellFailure(args->filesFrom, std::string("cannot open the list of inputs: ") + std::strerror(errno));
        return exitFileFailed;
    }
    char end = args->nullNames ? '\0' : '\n';
    std::string name;
    for (int c; (c = std::fgetc(list)) != EOF;) {
        if ((char)c != end) {
            name += (char)c;
            continue;
        }
        if (!args->nullNames && !name.empty() && name.back() == '\r')
            name.pop_back();
        if (!name.empty())
            args->files.push_back(name);
        name.clear();
    }
    if (!name.empty())
        args->files.push_back(name);
    bool failed = std::ferror(list) != 0;
    if (!fromStdin)
        std::fclose(list);
    if (failed) {
        TellFailure(args->filesFrom, "cannot read the list of inputs");
        return exitFileFailed;
    }
    return std::nullopt;
}

// A last operand that ends in / (or, after several inputs, names a directory) means -o
// that directory, as cp does; the outputs' format must then be said with --to.
CommandEnd PlanDirectoryOperand(Arguments *args)
{
    if (!args->outputDirectory.empty() || !args->dcx.empty() || args->files.size() < 2)
        return std::nullopt;
    const std::string &last = args->files.back();
    bool slash = last.back() == '/' || last.back() == '\\';
    if (last == "-" || !(slash || (args->files.size() > 2 && IsDirectory(last))))
        return std::nullopt;
    if (args->to.empty())
        return UsageError("convert", "'" + last + "' is a directory: add --to EXT to name the "
                                     "outputs' format (pcx, png, ppm, pgm, pbm)");
    args->outputDirectory = last;
    args->files.pop_back();
    return std::nullopt;
}

// --dcx OUT (or an output named .dcx): every input a page of the one output.
CommandEnd PlanDcx(Arguments *args)
{
    if (args->dcx.empty() && args->outputDirectory.empty() && args->files.size() == 2 &&
        FormatOfPath(args->files[1]) == Format::Dcx) {
        args->dcx = args->files[1];
        args->files.pop_back();
    }
    if (args->dcx.empty())
        return std::nullopt;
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
    return std::nullopt;
}

// --tiff OUT, or one input of several pages (DCX, GIF, TIFF) to an output named .tif: every
// image a page of the one TIFF output.
CommandEnd PlanTiff(Arguments *args)
{
    if (args->tiff.empty() && args->dcx.empty() && args->outputDirectory.empty() && args->page.empty() &&
        args->files.size() == 2 && FormatOfPath(args->files[1]) == Format::Tiff && args->files[0] != "-") {
        InputPlan plan = PlanInput(args->files[0]);
        if (plan.format == Format::Dcx || plan.pages > 1) {
            args->tiff = args->files[1];
            args->files.pop_back();
        }
    }
    if (args->tiff.empty())
        return std::nullopt;
    if (!args->dcx.empty() || !args->outputDirectory.empty() || !args->to.empty() || args->recursive)
        return UsageError("convert", "--tiff names the one output; --dcx, -o, --to and -r do not go with it");
    if (args->files.empty())
        return UsageError("convert", "no input files");
    FileFailure unavailable;
    if (!FormatAvailable(Format::Tiff, &unavailable))
        return UsageError("convert", unavailable.message);
    int stdinInputs = 0;
    for (const std::string &in : args->files)
        stdinInputs += in == "-";
    if (stdinInputs > 1)
        return UsageError("convert", "- (standard input) is one input, given once");
    return std::nullopt;
}

// The conversion's options, from the command line alone (a worker handed its jobs reads
// no more of it).
CommandEnd SettleOptions(const Arguments &args, ConvertSettings *settings, RunOptions *options)
{
    if (args.rules.force && args.rules.noClobber)
        return UsageError("convert", "--force replaces outputs and --no-clobber keeps them: "
                                     "give one of the two");
    if (CommandEnd end = CheckReduceOptions(args.reduce))
        return end;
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
    return std::nullopt;
}

// Builds the list of conversions.
CommandEnd PlanJobs(const Arguments &args, ConvertSettings *settings, RunOptions *options,
                    std::vector<ConvertJob> *jobs)
{
    if (CommandEnd end = SettleOptions(args, settings, options))
        return end;
    if (!args.dcx.empty() || !args.tiff.empty())
        return std::nullopt;  // the inputs are the DCX or TIFF output's pages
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
        jobs->push_back({args.files[0], out, format, std::string(), PlanInput(args.files[0]),
                         out == "-" ? OutputPlace() : PlaceOf(out)});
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
        FileFailure unmade;
        // -o DIR is made when missing, with its parents, as mkdir -p.
        if (!IsDirectory(dir) && !MakeParentDirectories(dir[0] == '/' ? "/" : "", dir, &unmade)) {
            std::fprintf(stderr, "q32pcx convert: %s\n", unmade.message.c_str());
            return exitFileFailed;
        }
        ExpandInputs(args.files, args.recursive, args.outputDirectory, &inputs);
        std::set<std::string> places;  // two names of one place are caught before anything is written
        for (const BatchInput &input : inputs) {
            if (!input.failure.empty()) {  // told in its place in the batch
                jobs->push_back({input.path, std::string(), to, input.failure, InputPlan(), OutputPlace()});
                continue;
            }
            // The output keeps the input's place in the tree walked, its own extension (a
            // name that is all extension, ".png", keeps it).
            OutputPlace place = PlaceOf(dir + input.relative);
            size_t dot = ExtensionStart(place.name);
            if (dot > 0)
                place.name.erase(dot);
            place.name += "." + ext;
            std::string out = place.path();
            // A DCX input writes one output per page.
            InputPlan plan = PlanInput(input.path);
            for (const std::string &written : OutputsOf(plan, out, place, options->page))
                if (!places.insert(OutputPlaceKey(written)).second)
                    return UsageError("convert",
                                      "two inputs would both be written to '" + written + "'");
            if (!plan.identity.empty())
                options->rules.runInputs.emplace(plan.identity, input.path);
            jobs->push_back({input.path, out, to, std::string(), std::move(plan), place});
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
        FileFailure unavailable;
        if (!FormatAvailable(job.outFormat, &unavailable))
            return UsageError("convert", "'" + job.out + "': " + unavailable.message);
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
    return std::nullopt;
}

// In a worker handed its jobs, which plans nothing: the options of the command line,
// the jobs at their places in the batch (the others left empty, never run here), and
// what the run shares, as the tool planned them. What cannot be read ends the worker,
// and the tool counts its jobs as failed.
CommandEnd TakeHandedJobs(const Arguments &args, const std::string &records,
                          const FileFailure &unread, ConvertSettings *settings,
                          RunOptions *options, std::vector<ConvertJob> *jobs)
{
    if (CommandEnd end = SettleOptions(args, settings, options))
        return end;
    HandedJobs handed;
    FileFailure failure = unread;
    if (failure.message.empty() && DecodeHandedJobs(records, &handed, &failure) &&
        handed.indices != JobsOfThisWorker(handed.count))
        FailInput(&failure, "the records it was handed are not those of its jobs");
    if (!failure.message.empty()) {
        std::fprintf(stderr, "q32pcx convert: a worker: %s\n", failure.message.c_str());
        return exitFileFailed;
    }
    jobs->resize(handed.count);
    for (size_t k = 0; k < handed.indices.size(); ++k)
        (*jobs)[handed.indices[k]] = std::move(handed.jobs[k]);
    options->treeRoot = handed.treeRoot;
    options->rules.runInputs = std::move(handed.runInputs);
    return std::nullopt;
}

// What the tool hands each worker on Windows: the records of the worker's jobs and what
// the run shares, so that it runs them as planned here.
JobsHand HandOfJobs(const std::vector<ConvertJob> &jobs, const RunOptions &options)
{
    return [&jobs, &options](size_t count, const std::vector<size_t> &slice) {
        if (count != jobs.size())
            return std::string();
        HandedJobs handed;
        handed.count = count;
        handed.treeRoot = options.treeRoot;
        handed.runInputs = options.rules.runInputs;
        handed.indices = slice;
        for (size_t index : slice)
            handed.jobs.push_back(jobs[index]);
        return EncodeHandedJobs(handed);
    };
}

// --shared's first pass: the palette of the set, before any output, into settings (the
// command ends with exitSuccess in a Windows worker of the pass, done).
CommandEnd SharedPassOne(const PcxModule &module, const std::vector<std::string> &inputs,
                         int workers, const JobsHand &hand,
                         std::vector<std::unique_ptr<InputFile>> *kept, RunOptions *options,
                         ConvertSettings *settings)
{
    for (const std::string &in : inputs)
        if (!IsSliceWorker() && !InputReadableTwice(in) && !options->keptInputs.count(in)) {
            kept->push_back(std::make_unique<InputFile>());
            options->keptInputs[in] = kept->back().get();  // copied in pass one, read twice
        }
    if (ServeSharedPaletteWorker(module, inputs, *options, settings))
        return exitSuccess;
    if (IsSliceWorker())
        return std::nullopt;  // the palette came from the tool
    // A kept input is copied by the process that opens it: this one.
    return ChooseSharedPalette(module, inputs, kept->empty() ? workers : 1, *options, settings,
                               hand);
}

// --save-palette without --shared: the run has one output, whose palette it is.
CommandEnd CheckSavePalette(const Arguments &args, const std::vector<ConvertJob> &jobs, int page)
{
    const std::string &saved = args.reduce.savePalette;
    if (saved.empty())
        return std::nullopt;
    size_t outputs = 0;
    std::string place = OutputPlaceKey(saved);
    std::vector<std::string> written;
    if (!args.dcx.empty()) {
        written.push_back(args.dcx);
        OutputPlace dcx = args.dcx == "-" ? OutputPlace() : PlaceOf(args.dcx);
        for (const std::string &in : args.files)
            outputs += OutputsOf(PlanInput(in), args.dcx, dcx, page).size();
    } else {
        for (const ConvertJob &job : jobs) {
            std::vector<std::string> ofJob = OutputsOf(job.plan, job.out, job.outPlace, page);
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
    return std::nullopt;
}

// The run's plan, from its command line.
CommandEnd PlanRun(Arguments *args, ConvertSettings *settings, RunOptions *options,
                   std::vector<ConvertJob> *jobs)
{
    CommandEnd end = ReadFilesFrom(args);
    if (!end)
        end = PlanDirectoryOperand(args);
    if (!end)
        end = PlanDcx(args);
    if (!end)
        end = PlanTiff(args);
    if (!end)
        end = PlanJobs(*args, settings, options, jobs);
    if (!end)
        end = CheckSavePalette(*args, *jobs, options->page);
    return end;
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
    FileFailure failure;
    OutputDecision decision = DecideOutput(inputs, reduce.savePalette, rules, &failure);
    if (decision == OutputDecision::Skip)
        return code;
    if (decision == OutputDecision::Refuse) {
        TellFailure(reduce.savePalette, failure.message);
        return exitFileFailed;
    }
    if (palette.count == 0) {
        std::fprintf(stderr, "q32pcx convert: the output has no palette; %s not written\n",
                     reduce.savePalette.c_str());
        return exitFileFailed;
    }
    if (!SavePaletteFile(module, reduce.savePalette, palette, &failure)) {
        TellFailure(reduce.savePalette, failure.message);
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
    ConvertSettings settings;
    RunOptions options;
    std::vector<ConvertJob> jobs;
    CommandEnd end = ParseArguments(argc, argv, &args);
    std::string records;
    FileFailure unread;
    if (!end && RecordsHandedToThisWorker(&records, &unread))
        end = TakeHandedJobs(args, records, unread, &settings, &options, &jobs);
    else if (!end)
        end = PlanRun(&args, &settings, &options, &jobs);
    if (end)
        return *end;
    if (jobs.empty() && args.dcx.empty() && args.tiff.empty()) {
        // Only a walk finds nothing: nothing to do is no failure, but worth a word.
        std::fputs("q32pcx convert: no image files below the directories given\n", stderr);
        return exitSuccess;
    }
    bool onTerminal = !args.shared.quiet && IsTerminal(2) && !IsSliceWorker();
    int workers = args.workers > 0 ? args.workers : AvailableCores();
    // Workers that start again from the command line would find standard input empty:
    // names read from it are counted here when the workers are handed no jobs (--dcx,
    // --tiff). Workers handed their jobs need no names.
    bool namesFromStdin = args.filesFrom == "-" && WorkersReadTheCommandLine();
    bool separate = workers > 1 && jobs.size() > 1 && !IsSliceWorker();
    // Workers are handed the jobs of the batch: none of --dcx or --tiff, whose inputs
    // are pages of the one output.
    JobsHand hand = args.dcx.empty() && args.tiff.empty() ? HandOfJobs(jobs, options) : nullptr;
    // Worker processes draw nothing: the batch's bar is the tool's.
    settings.progress = onTerminal && !separate;

    ToolModule loaded;
    if (!loaded.Load(args.shared))
        return exitFileFailed;
    const PcxModule &module = loaded.get();
    if (!settings.reduce.paletteFile.empty()) {
        FileFailure failure;
        if (!LoadPaletteFile(module, settings.reduce.paletteFile, &settings.palette, &failure)) {
            std::fprintf(stderr, "q32pcx convert: %s\n", failure.message.c_str());
            return exitFileFailed;
        }
    }
    // Workers remove their own temporaries, and once they are stopped the colours they
    // counted for --shared go; the bar is cleared for the shell's line.
    PrepareRunNotes();
    RemoveTemporaryOnSignals([](int signal) {
        StopWorkersFromSignal(signal);
        RemoveScratchDirectoryFromSignal();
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
        int counters = hand || !namesFromStdin ? workers : 1;
        if (CommandEnd shared = SharedPassOne(module, inputs, counters, hand, &kept, &options, &settings))
            return *shared;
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
        int code = WriteDcxOutput(module, args.files, args.dcx, settings, options);
        return SavePaletteOfRun(module, settings.reduce, saved, runInputs, options.rules, code);
    }
    if (!args.tiff.empty()) {
        return WriteTiffOutput(module, args.files, args.tiff, settings, options);
    }
    JobOutcome counts;  // of every image: a DCX file counts its pages
    size_t jobsDone = 0;  // the rest were not started, when the disk is full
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
                TellFailure(jobs[index].in, result.trouble);
        }
        counts.converted += result.outcome.converted;
        counts.failed += result.outcome.failed;
        counts.skipped += result.outcome.skipped;
        counts.diskFull += result.outcome.diskFull;
        ++jobsDone;
        progress.Done(jobs[index].in);
    };
    if (ServeWorkerSlice(jobs.size(), [&](size_t index) {
            return ConvertJobImages(module, jobs[index], settings, options);
        })) {
        return exitSuccess;  // the tool that started this worker tells the outcome
    }
    RunInWorkers(jobs.size(), separate ? workers : 1, run, finished, [&] { progress.Refresh(); }, hand);
    progress.Clear();
    // A full disk ends the batch: every output after it would fail alike.
    if (counts.diskFull && jobsDone < jobs.size()) {
        size_t left = jobs.size() - jobsDone;
        std::fprintf(stderr, "q32pcx: the disk is full: the batch stops, %zu %s not converted\n",
                     left, left == 1 ? "input" : "inputs");
    }
    if (args.verbose || (onTerminal && !args.outputDirectory.empty()))
        std::fprintf(stderr, "%u converted, %u failed, %u skipped\n", (unsigned)counts.converted,
                     (unsigned)counts.failed, (unsigned)counts.skipped);
    return SavePaletteOfRun(module, settings.reduce, saved, runInputs, options.rules,
                            counts.failed ? exitFileFailed : exitSuccess);
}
