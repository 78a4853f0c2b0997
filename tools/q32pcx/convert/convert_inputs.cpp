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

// The pages of a DCX input, each page its table does not describe soundly told and
// counted; with page, only that one.
std::vector<InputImage> SelectPages(const std::string &in, const InputFile &file, int page,
                                    FailureTally *failures)
{
    std::vector<InputImage> listed, chosen;
    std::string tableError;
    if (!ListInputImages(file.path(), in, &listed, &tableError)) {
        failures->Tell(in, tableError);
    }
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

// The pages of a GIF or TIFF file: one image (page 0) when it holds one, else each page,
// or only page; empty with the failure told and counted when it cannot be read so far.
std::vector<InputImage> SelectFramePages(const std::string &in, const InputFile &file, int page,
                                         FailureTally *failures)
{
    InputImage image;
    image.path = file.path();
    image.name = in;
    std::string error;
    FILE *opened = OpenForReading(file.path().c_str());
    int pages = opened ? CountFormatPages(file.format(), opened, &error) : 0;
    if (!opened)
        error = "cannot open: " + LastSystemError();
    if (pages < 1) {
        failures->Tell(in, error);
        return {};
    }
    if (page > pages) {
        failures->Tell(in, "has " + std::to_string(pages) + (pages == 1 ? " page" : " pages") + ", no page " +
                             std::to_string(page));
        return {};
    }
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

}  // namespace

int FramePageCount(const std::string &path, Format format)
{
    if (format != Format::Gif && format != Format::Tiff)
        return 1;
    std::string error;
    FILE *opened = OpenForReading(path.c_str());
    return opened ? CountFormatPages(format, opened, &error) : 0;
}

InputFile *KeptOr(const RunOptions &options, const std::string &in, InputFile *own)
{
    auto kept = options.keptInputs.find(in);
    return kept == options.keptInputs.end() ? own : kept->second;
}

std::vector<InputImage> SelectImages(const std::string &in, bool readOnce, int page,
                                     InputFile *file, FailureTally *failures)
{
    std::string error;
    // A DCX file is read page by page, so a stream of one is copied whole.
    if (file->format() == Format::Unknown && !file->Open(in, readOnce, &error)) {
        failures->Tell(in, error);
        return {};
    }
    if (file->format() == Format::Dcx)
        return SelectPages(in, *file, page, failures);
    if (file->format() == Format::Gif || file->format() == Format::Tiff) {
        std::string unavailable;
        if (FormatAvailable(file->format(), &unavailable))
            return SelectFramePages(in, *file, page, failures);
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

std::vector<std::string> OutputsOf(const std::string &in, const std::string &out, int page,
                                   std::string *identity)
{
    InputGlance glance = GlanceAtInput(in, page == 0);
    *identity = glance.identity;
    std::vector<std::string> outputs;
    if (glance.format == Format::Dcx) {
        std::vector<InputImage> images;
        std::string error;
        ListInputImages(in, in, &images, &error);
        for (const InputImage &image : images)
            if (image.page)
                outputs.push_back(PageOutputName(out, image.page));
        return outputs;
    }
    // A GIF or TIFF file of several pages writes one output for each.
    std::string unavailable;
    int pages = glance.format != Format::Unknown && FormatAvailable(glance.format, &unavailable)
                    ? FramePageCount(in, glance.format)
                    : 1;
    if (pages <= 1)
        return {out};
    for (int number = 1; number <= pages; ++number)
        outputs.push_back(PageOutputName(out, number));
    return outputs;
}

JobOutcome ConvertJobImages(const PcxModule &module, const ConvertJob &job,
                            const ConvertSettings &settings, const RunOptions &options)
{
    FailureTally failures;
    if (!job.failure.empty()) {
        failures.Tell(job.in, job.failure);
        return {0, failures.count(), 0};
    }
    uint32_t converted = 0, skipped = 0;
    InputFile own;
    InputFile &file = *KeptOr(options, job.in, &own);
    std::vector<InputImage> images =
        SelectImages(job.in, ReadsOnce(job.outFormat, settings), options.page, &file, &failures);
    // Each page has an output of its own, unless one page was asked for.
    bool pageNames = !options.page && (file.format() == Format::Dcx ||
                                       (!images.empty() && images.front().pages > 1));
    if (pageNames && job.out == "-" && images.size() > 1) {
        failures.Tell(job.in, std::string("a ") + FormatName(file.format()) +
                                  " file of several pages: --page N chooses the one for standard output");
        return {0, failures.count(), 0};
    }
    for (const InputImage &image : images) {
        std::string out = pageNames && job.out != "-" ? PageOutputName(job.out, image.page)
                                                      : job.out;
        FileFailure failure;
        std::string why;
        OutputLook look;
        look.inputIdentities = {file.identity()};
        OutputDecision decision = DecideOutput({job.in}, out, options.rules, &why, &look);
        if (decision == OutputDecision::Skip) {
            if (options.verbose)
                TellFailure(image.label(), "skipped, " + out + " exists");
            ++skipped;
            continue;
        }
        if (decision == OutputDecision::Refuse) {
            failure.kind = FailureKind::Output;
            failure.message = why;
        } else if (!options.treeRoot.empty() &&
                   !MakeParentDirectories(options.treeRoot, out, &failure.message)) {
            failure.kind = FailureKind::Output;
        } else {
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
        failures.Tell(image.label(), failure);
    }
    return {converted, failures.count(), skipped};
}
