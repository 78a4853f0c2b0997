// The inputs of `convert` as images, and each image's conversion to its output.
#include "tools/q32pcx/convert/convert_inputs.h"

#include <cstdio>

#include "tools/q32pcx/batch/batch_inputs.h"
#include "tools/q32pcx/convert/convert_inputs_platform.h"
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/files/system_error.h"
#include "tools/q32pcx/files/open_file.h"
#include "tools/q32pcx/formats/format_io.h"

namespace {

// The pages of a DCX input as its table lists them (and tableError when the table is
// damaged as a whole), each page the table does not describe soundly told and counted;
// with page, only that one.
std::vector<InputImage> ChoosePages(const std::string &in, const std::vector<InputImage> &listed,
                                    const std::string &tableError, int page,
                                    FailureTally *failures)
{
    std::vector<InputImage> chosen;
    if (!tableError.empty())
        failures->Tell(in, tableError);
    for (const InputImage &image : listed) {
        if (!image.page || (page && image.page != page))
            continue;  // a table without pages has been told already
        if (image.error.empty()) {
            chosen.push_back(image);
            continue;
        }
        failures->Tell(image.label(), image.error);
    }
    if (page && !listed.empty() && listed[0].page && page > listed[0].pages)
        failures->Tell(in, "has " + std::to_string(listed[0].pages) + " pages, no page " +
                               std::to_string(page));
    return chosen;
}

// The pages of a GIF or TIFF file at path, of which there are pages: one image (page 0)
// when it holds one, else each page, or only page; empty with the failure (error when
// pages < 1) told and counted when it cannot be read so far.
std::vector<InputImage> ChooseFramePages(const std::string &in, const std::string &path, int pages,
                                         const std::string &error, int page,
                                         FailureTally *failures)
{
    if (pages < 1) {
        failures->Tell(in, error);
        return {};
    }
    if (page > pages) {
        failures->Tell(in, "has " + std::to_string(pages) + (pages == 1 ? " page" : " pages") +
                               ", no page " + std::to_string(page));
        return {};
    }
    InputImage image;
    image.path = path;
    image.name = in;
    if (pages == 1)
        return {image};
    std::vector<InputImage> chosen;
    image.pages = pages;
    for (int number = 1; number <= pages; ++number) {
        if (page && number != page)
            continue;
        image.page = number;
        chosen.push_back(image);
    }
    return chosen;
}

// The pages of a GIF or TIFF file at path, 0 with *failure when they cannot be counted.
int CountFramePages(const std::string &path, Format format, FileFailure *failure)
{
    FILE *opened = OpenForReading(path.c_str());
    if (!opened) {
        FailInput(failure, "cannot open: " + LastSystemError());
        return 0;
    }
    return CountFormatPages(format, opened, failure);
}

bool IsFrameFormat(Format format)
{
    return (format == Format::Gif || format == Format::Tiff) && FormatAvailable(format, nullptr);
}

}  // namespace

int FramePageCount(const std::string &path, Format format)
{
    if (format != Format::Gif && format != Format::Tiff)
        return 1;
    return CountFramePages(path, format, nullptr);
}

InputFile *KeptOr(const RunOptions &options, const std::string &in, InputFile *own)
{
    auto kept = options.keptInputs.find(in);
    return kept == options.keptInputs.end() ? own : kept->second;
}

InputPlan PlanInput(const std::string &in)
{
    InputPlan plan;
    if (in == "-")
        return plan;
    plan.looked = LookAtNamedInput(in, &plan.identity, &plan.size);
    if (!plan.looked)
        return plan;
    if (StartsWithDcxId(in.c_str())) {
        plan.format = Format::Dcx;
        FileFailure damaged;
        ListInputImages(in, in, &plan.images, &damaged);
        plan.tableError = damaged.message;
        return plan;
    }
    unsigned char head[formatHeadBytes] = {};
    size_t got = 0;
    if (FILE *file = OpenForReading(in.c_str())) {
        got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    }
    Format format = FormatOfContent(head, got);
    if (IsFrameFormat(format)) {
        plan.format = format;
        FileFailure uncounted;
        plan.pages = CountFramePages(in, format, &uncounted);
        plan.tableError = uncounted.message;
    }
    return plan;
}

std::vector<std::string> OutputsOf(const InputPlan &plan, const std::string &out,
                                   const OutputPlace &place, int page)
{
    std::vector<std::string> outputs;
    if (page)
        return {out};
    auto pageOutput = [&](int number) {
        return out == "-" ? out : PageOutputPlace(place, number).path();
    };
    if (plan.format == Format::Dcx) {
        for (const InputImage &image : plan.images)
            if (image.page)
                outputs.push_back(pageOutput(image.page));
        return outputs;
    }
    // A GIF or TIFF file of several pages writes one output for each.
    if (plan.pages <= 1)
        return {out};
    for (int number = 1; number <= plan.pages; ++number)
        outputs.push_back(pageOutput(number));
    return outputs;
}

std::vector<InputImage> SelectImages(const std::string &in, bool readOnce, int page,
                                     InputFile *file, FailureTally *failures,
                                     const InputPlan *plan)
{
    FileFailure failure;
    // A DCX file is read page by page, so a stream of one is copied whole.
    if (file->format() == Format::Unknown && !file->Open(in, readOnce, &failure)) {
        failures->Tell(in, failure.message);
        return {};
    }
    if (!file->note().empty())
        TellFailure(in, file->note());
    // What the plan saw, when it saw this file as it is now.
    bool planned = plan && plan->looked && plan->format == file->format() &&
                   (file->identity().empty() || file->identity() == plan->identity);
    if (file->format() == Format::Dcx) {
        if (planned)
            return ChoosePages(in, plan->images, plan->tableError, page, failures);
        std::vector<InputImage> listed;
        FileFailure damaged;
        ListInputImages(file->path(), in, &listed, &damaged);
        return ChoosePages(in, listed, damaged.message, page, failures);
    }
    if (IsFrameFormat(file->format())) {
        if (planned)
            return ChooseFramePages(in, file->path(), plan->pages, plan->tableError, page, failures);
        int pages = CountFramePages(file->path(), file->format(), &failure);
        return ChooseFramePages(in, file->path(), pages, failure.message, page, failures);
    }
    if (page > 1) {
        failures->Tell(in, "is no DCX file: it holds one image, not page " + std::to_string(page));
        return {};
    }
    InputImage image;
    image.path = file->path();
    image.name = in;
    return {image};
}

JobOutcome ConvertJobImages(const PcxModule &module, const ConvertJob &job,
                            const ConvertSettings &settings, const RunOptions &options)
{
    FailureTally failures;
    if (!job.failure.empty()) {
        failures.Tell(job.in, job.failure);
        return {0, failures.count(), 0};
    }
    uint32_t converted = 0, skipped = 0, diskFull = 0;
    InputFile own;
    InputFile &file = *KeptOr(options, job.in, &own);
    std::vector<InputImage> images =
        SelectImages(job.in, ReadsOnce(job.outFormat, settings), options.page, &file, &failures,
                     &job.plan);
    // Each page has an output of its own, unless one page was asked for.
    bool pageNames = !options.page && (file.format() == Format::Dcx ||
                                       (!images.empty() && images.front().pages > 1));
    if (pageNames && job.out == "-" && images.size() > 1) {
        failures.Tell(job.in, std::string("a ") + FormatName(file.format()) +
                                  " file of several pages: --page N chooses the one for standard output");
        return {0, failures.count(), 0};
    }
    for (const InputImage &image : images) {
        OutputPlace place =
            pageNames && job.out != "-" ? PageOutputPlace(job.outPlace, image.page) : job.outPlace;
        std::string out = job.out == "-" ? job.out : place.path();
        FileFailure failure;
        OutputLook look;
        look.inputIdentities = {file.identity()};
        look.place = place;
        OutputDecision decision = DecideOutput({job.in}, out, options.rules, &failure, &look);
        if (decision == OutputDecision::Skip) {
            if (options.verbose)
                TellFailure(image.label(), "skipped, " + out + " exists");
            ++skipped;
            continue;
        }
        if (decision != OutputDecision::Refuse &&
            (options.treeRoot.empty() || MakeParentDirectories(options.treeRoot, out, &failure))) {
            ConvertSource source{&file, image};
            auto convert = [&](FileFailure *into) {
                return ConvertFile(module, source, out, job.outFormat, settings, into, &look);
            };
            if (ConvertGuarded(convert, &failure)) {
                if (options.verbose)
                    std::fprintf(stderr, "q32pcx: %s -> %s\n", image.label().c_str(), out.c_str());
                ++converted;
                continue;
            }
        }
        diskFull += failure.diskFull;
        failures.Tell(image.label(), failure);
    }
    return {converted, failures.count(), skipped, diskFull};
}
