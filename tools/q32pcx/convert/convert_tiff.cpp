// convert --tiff: the inputs' images as the pages of one TIFF file.
#include "tools/q32pcx/convert/convert_tiff.h"

#include <cstdio>

#include "tools/q32pcx/convert/paged_output.h"
#include "tools/q32pcx/formats/format_io.h"
#include "tools/q32pcx/files/output_file.h"

#ifdef Q32PCX_WITH_TIFF

namespace {

// One image as the next page; false when it failed (told on stderr), *partial when
// --partial salvaged it.
bool AddImage(const PcxModule &module, ConvertSource &source, const ConvertSettings &settings,
              TiffPagesWriter *pages, bool *partial)
{
    FileFailure failure;
    bool done = ConvertGuarded(
        [&](FileFailure *into) { return ConvertToTiffPage(module, source, settings, pages, into); }, &failure);
    // A salvaged page counts as done, so the run goes on to the next page, but its failure is
    // still printed below and *partial is left set for the exit status.
    if (failure.partialLines >= 0) {
        *partial = true;
        done = true;
    }
    if (!done || failure.partialLines >= 0)
        PrintFileFailure(source.image.label(), failure);
    return done;
}

}  // namespace

int WriteTiffOutput(const PcxModule &module, const std::vector<std::string> &inputs, const std::string &out,
                    const ConvertSettings &settings, const RunOptions &options)
{
    // Comes before the output is created, so a run that ends here has touched no output file.
    if (CommandEnd end = PagedOutputUnwanted(inputs, out, options.rules))
        return *end;
    FileFailure failure;
    OutputFile output;
    FILE *stream = nullptr;
    // Declared after output, so that on every return the writer is destroyed before the file whose
    // stream it was given.
    std::unique_ptr<TiffPagesWriter> pages;
    // The order matters: the stream is taken only once the output exists, and the first step to
    // fail leaves its reason in failure.
    bool sound = (out == "-" ? output.CreateStandardOutput(true, &failure) : output.Create(out, &failure)) &&
                 (stream = output.TakeStream(&failure)) != nullptr;
    if (sound && !(pages = CreateTiffPagesWriter(stream, &failure)))
        sound = false;
    if (!sound) {
        TellFailure(out, failure.message);
        output.Discard();
        return exitFileFailed;
    }
    bool partial = false, pageFailed = false;
    for (const std::string &in : inputs) {
        FailureTally failed;
        // Each ConvertSource points at this file, so it has to live as long as the loop over the
        // input's images.
        InputFile file;
        for (const InputImage &image : SelectImages(in, ReadsOnce(Format::Tiff, settings), options.page, &file,
                                                    &failed)) {
            ConvertSource source{&file, image};
            if (!AddImage(module, source, settings, pages.get(), &partial))
                pageFailed = true;
            if (pageFailed)
                break;  // the file is not written: the other pages need no work
        }
        // Failures that SelectImages tallied count like a failed page, even if the images it did
        // return were all added.
        pageFailed = pageFailed || failed.count() > 0;
        if (pageFailed)
            break;
    }
    sound = !pageFailed;
    if (sound && !pages->Finish()) {
        TellFailure(out, pages->failure().message);
        sound = false;
    }
    // The writer works on the stream taken from output, so it is let go before EndPagedOutput
    // finishes that output.
    pages.reset();
    return EndPagedOutput(&output, out, sound, pageFailed, partial);
}

#else

int WriteTiffOutput(const PcxModule &, const std::vector<std::string> &, const std::string &out,
                    const ConvertSettings &, const RunOptions &)
{
    FileFailure unavailable;
    // Called for the message it leaves in unavailable; the result is not needed, as this build has
    // no TIFF writer to go on with.
    FormatAvailable(Format::Tiff, &unavailable, FailureKind::Output);
    TellFailure(out, unavailable.message);
    return exitFileFailed;
}

#endif
