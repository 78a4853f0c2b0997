// convert --dcx: the inputs' images as the pages of one DCX file.
#include "tools/q32pcx/convert/convert_dcx.h"

#include "tools/q32pcx/failure/failure.h"

#include <cstdio>

#include "tools/q32pcx/convert/paged_output.h"
#include "tools/q32pcx/formats/pcx/dcx.h"
#include "tools/q32pcx/formats/pcx/dcx_output.h"
#include "tools/q32pcx/files/output_file.h"

namespace {

// One image as the next page of writer; false when it failed (told on stderr), and
// *partial when --partial salvaged it.
bool AddImage(const PcxModule &module, ConvertSource &source, const ConvertSettings &settings,
              DcxWriter *writer, const std::string &out, bool *partial)
{
    FileFailure failure;
    HFILE page = HFILE_ERROR;
    bool done = ConvertGuarded(
        [&](FileFailure *into) { return ConvertToPcxPage(module, source, settings, &page, into); },
        &failure);
    // A salvaged page comes back as a failure with partialLines of 0 or more; it is still added to
    // the file, and the caller learns of it through *partial.
    if (failure.partialLines >= 0) {
        *partial = true;
        done = true;
    }
    // Kept apart from failure so that adding a salvaged page does not lose the message about its
    // salvage; it replaces that message only when AddPage fails.
    FileFailure unadded;
    if (done && !writer->AddPage(page, &unadded)) {
        failure = std::move(unadded);
        failure.message += " (output " + out + ")";
        done = false;
    }
    HostCloseFile(page);
    // A salvaged page is reported here as well, though the function returns true for it.
    if (!done || failure.partialLines >= 0)
        PrintFileFailure(source.image.label(), failure);
    return done;
}

}  // namespace

int WriteDcxOutput(const PcxModule &module, const std::vector<std::string> &inputs,
                   const std::string &out, const ConvertSettings &settings,
                   const RunOptions &options)
{
    if (CommandEnd end = PagedOutputUnwanted(inputs, out, options.rules))
        return *end;
    FileFailure failure;
    OutputFile output;
    bool sound = out == "-" ? output.CreateStandardOutput(true, &failure)
                            : output.Create(out, &failure);
    // The writer is built even when the output could not be opened, but Begin is then not called
    // and the function returns before any page is added.
    DcxWriter writer(output.handle());
    if (sound && !writer.Begin(&failure))
        sound = false;
    if (!sound) {
        TellFailure(out, failure.message);
        return exitFileFailed;
    }
    bool partial = false, pageFailed = false;
    int pages = 0;
    // A failed page does not end the loop, so one run reports the failures of all the inputs.
    for (const std::string &in : inputs) {
        FailureTally failed;
        InputFile own;
        InputFile *file = KeptOr(options, in, &own);
        bool readOnce = ReadsOnce(Format::Pcx, settings);
        for (const InputImage &image : SelectImages(in, readOnce, options.page, file, &failed)) {
            // Equality, not greater-than, tells this once, at the first page over the limit. Later
            // pages still count, but are not converted, as the test below stops before AddImage.
            if (++pages == dcxMaxPages + 1)
                TellFailure(out, "a DCX file holds at most " +
                                            std::to_string(dcxMaxPages) + " pages");
            ConvertSource source{file, image};
            if (pages > dcxMaxPages || !AddImage(module, source, settings, &writer, out, &partial))
                pageFailed = true;
        }
        // Images that could not even be selected did not enter the inner loop, so the tally has to
        // be added here.
        pageFailed = pageFailed || failed.count() > 0;
    }
    sound = !pageFailed;
    // Finish runs only when every page was added; a salvaged page does not prevent it.
    if (sound && !writer.Finish(&failure)) {
        TellFailure(out, failure.message);
        sound = false;
    }
    return EndPagedOutput(&output, out, sound, pageFailed, partial);
}
