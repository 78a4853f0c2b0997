// How a failed file is told on stderr.
#include "tools/q32pcx/files/failure.h"

#include <cstdio>
#include <new>


// Prints a failed file's reports, each on one line with its context and message id, or the
// fallback text when there are none. PrintFileFailure builds on this and adds the tool's message
// and the partial line count, while ConvertGuarded turns bad_alloc into an ordinary failure.
void PrintFileReports(const char *path, const std::vector<HostReport> &reports,
                      const std::string &fallback)
{
    if (reports.empty() && !fallback.empty())
        std::fprintf(stderr, "q32pcx: %s: %s\n", path, fallback.c_str());
    for (const HostReport &report : reports)
        std::fprintf(stderr, "q32pcx: %s: %s (%s, message %d)\n", path, report.text.c_str(),
                     report.context().c_str(), report.messageId);
}

const HostReport *DecidingReport(const std::vector<HostReport> &reports)
{
    return reports.empty() ? nullptr : &reports.back();
}

void PrintFileFailure(const std::string &label, const FileFailure &failure)
{
    // The stock text ensures that a failure with neither reports nor message still prints a line.
    PrintFileReports(label.c_str(), failure.reports,
                     failure.message.empty() ? "conversion failed" : failure.message);
    // Only when reports took the fallback's place; otherwise the message would appear twice.
    if (!failure.reports.empty() && !failure.message.empty())
        std::fprintf(stderr, "q32pcx: %s: %s\n", label.c_str(), failure.message.c_str());
    // fullBytes tells the two partial forms apart: 0 means the missing lines were filled in,
    // anything else that the image was cut.
    if (failure.partialLines >= 0 && failure.fullBytes == 0)
        std::fprintf(stderr, "q32pcx: %s: partial: %d of %d lines\n", label.c_str(),
                     failure.partialLines, failure.lines);
    else if (failure.partialLines >= 0)
        std::fprintf(stderr,
                     "q32pcx: %s: partial: %d of %d lines, the image cut to them (filled "
                     "in, its %llu bytes of pixels would pass the %llu MB a salvage may "
                     "fill)\n",
                     label.c_str(), failure.partialLines, failure.lines,
                     (unsigned long long)failure.fullBytes,
                     (unsigned long long)(salvageFillLimit >> 20));
}

bool ConvertGuarded(const std::function<bool(FileFailure *failure)> &convert, FileFailure *failure)
{
    try {
        return convert(failure);
    } catch (const std::bad_alloc &) {
        *failure = FileFailure{};
        // Set on a fresh FileFailure, so nothing from the interrupted conversion is told with it.
        // Other exceptions pass through to the caller.
        failure->message = "out of memory";
        return false;
    }
}
