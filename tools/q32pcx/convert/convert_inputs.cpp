// The inputs of `convert` as images, and each image's conversion to its output.
#include "tools/q32pcx/convert/convert_inputs.h"

#include <cstdio>

#include <sys/stat.h>

#include "tools/q32pcx/batch/batch_inputs.h"
#include "tools/q32pcx/files/file_identity.h"

namespace {

void PrintFailure(const std::string &label, const std::string &message)
{
    std::fprintf(stderr, "q32pcx: %s: %s\n", label.c_str(), message.c_str());
}

// The pages of a DCX input, each page its table does not describe soundly told and
// counted; with page, only that one.
std::vector<InputImage> SelectPages(const std::string &in, const InputFile &file, int page,
                                    int *failed)
{
    std::vector<InputImage> listed, chosen;
    std::string tableError;
    if (!ListInputImages(file.path(), in, &listed, &tableError)) {
        PrintFailure(in, tableError);
        ++*failed;
    }
    for (const InputImage &image : listed) {
        if (!image.page || (page && image.page != page))
            continue;  // a table without pages has been told already
        if (image.error.empty()) {
            chosen.push_back(image);
            continue;
        }
        PrintFailure(image.label(), image.error);
        ++*failed;
    }
    if (page && !listed.empty() && listed[0].page && page > listed[0].pages) {
        PrintFailure(in, "has " + std::to_string(listed[0].pages) + " pages, no page " +
                             std::to_string(page));
        ++*failed;
    }
    return chosen;
}

}  // namespace

InputFile *KeptOr(const RunOptions &options, const std::string &in, InputFile *own)
{
    auto kept = options.keptInputs.find(in);
    return kept == options.keptInputs.end() ? own : kept->second;
}

std::vector<InputImage> SelectImages(const std::string &in, bool readOnce, int page,
                                     InputFile *file, int *failed)
{
    std::string error;
    // A DCX file is read page by page, so a stream of one is copied whole.
    if (file->format() == Format::Unknown && !file->Open(in, readOnce, &error)) {
        PrintFailure(in, error);
        ++*failed;
        return {};
    }
    if (file->format() == Format::Dcx)
        return SelectPages(in, *file, page, failed);
    if (page > 1) {
        PrintFailure(in, "is no DCX file: it holds one image, not page " + std::to_string(page));
        ++*failed;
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
    std::vector<InputImage> images;
    std::string error;
#ifdef _WIN32
    *identity = FileIdentityKey(in);  // by handle: stat has no file index there
    if (page || !IsDcxFile(in.c_str()))
        return {out};
#else
    // One stat for both: which file it is, and whether it is one to look into.
    struct stat status;
    bool regular = stat(in.c_str(), &status) == 0;
    *identity = regular ? FileIdentityKey(status) : std::string();
    regular = regular && S_ISREG(status.st_mode);
    if (page || !regular || !StartsWithDcxId(in.c_str()))
        return {out};
#endif
    ListInputImages(in, in, &images, &error);
    std::vector<std::string> outputs;
    for (const InputImage &image : images)
        if (image.page)
            outputs.push_back(PageOutputName(out, image.page));
    return outputs;
}

JobOutcome ConvertJobImages(const PcxModule &module, const ConvertJob &job,
                            const ConvertSettings &settings, const RunOptions &options)
{
    int failed = 0, converted = 0;
    InputFile own;
    InputFile &file = *KeptOr(options, job.in, &own);
    std::vector<InputImage> images =
        SelectImages(job.in, ReadsOnce(job.outFormat, settings), options.page, &file, &failed);
    // Each page has an output of its own, unless one page was asked for.
    bool pageNames = file.format() == Format::Dcx && !options.page;
    if (pageNames && job.out == "-" && images.size() > 1) {
        PrintFailure(job.in, "a DCX file of several pages: --page N chooses the one for "
                             "standard output");
        return JobOutcome::Failed;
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
                PrintFailure(image.label(), "skipped, " + out + " exists");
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
        ++failed;
        PrintFileFailure(image.label(), failure);
    }
    return failed ? JobOutcome::Failed : converted ? JobOutcome::Converted : JobOutcome::Skipped;
}
