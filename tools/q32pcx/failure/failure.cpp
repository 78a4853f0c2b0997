// How a failed file is told on stderr.
#include "tools/q32pcx/failure/failure.h"

#include <cstdio>
#include <new>
#include <utility>

#include "host/english.h"


// Turns a failed conversion into lines on stderr and keeps exhausted memory from ending the run.
// PrintFileFailure picks a hint from how far the read came, lets PrintFileReports tell the last
// report in English and then each report in the module's words, and adds the tool's own reason and
// a partial output's line count. ConvertGuarded fills the same FileFailure when a conversion
// throws bad_alloc.
void TellFailure(const std::string &label, const std::string &message)
{
    std::fprintf(stderr, "q32pcx: %s: %s\n", label.c_str(), message.c_str());
}

void PrintFileReports(const char *path, const std::vector<HostReport> &reports,
                      const std::string &fallback, const std::string &hint)
{
    if (reports.empty()) {
        if (!fallback.empty())
            TellFailure(path, fallback);
        return;
    }
    // The last report made is the deciding one, so it alone is put into English; back() relies on
    // the return above for an empty list.
    TellFailure(path, EnglishReport(reports.back(), hint));
    for (const HostReport &report : reports)
        TellFailure(path, ModuleRecord(report));
}

std::string EnglishReport(const HostReport &report, const std::string &hint)
{
    const char *text = HostEnglishText(report.messageId);
    const char *advice = HostEnglishHint(report.messageId);
    // An id without an English text still gives a line: 900 would read "the module failed (message
    // 900)".
    std::string line = text ? text : "the module failed (message " + std::to_string(report.messageId) + ")";
    // The caller's hint replaces the table's advice, so a line carries at most one of the two.
    if (!hint.empty())
        line += " (" + hint + ")";
    else if (advice)
        line += std::string(" (") + advice + ")";
    return line;
}

std::string ModuleRecord(const HostReport &report)
{
    // The module's sentence without its full stop, then where it was made.
    std::string text = report.text;
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return "module: " + text + ", " + report.context();
}

const HostReport *DecidingReport(const std::vector<HostReport> &reports)
{
    return reports.empty() ? nullptr : &reports.back();
}

std::string FailureText(const FileFailure &failure)
{
    // The report line names the input: an output's own trouble names the output.
    std::string text = failure.message;
    // "cannot write" with output "b.ppm" becomes "cannot write (output b.ppm)"; a message that
    // names standard output already stays as it is.
    if (failure.kind == FailureKind::Output && !failure.output.empty() && !text.empty() &&
        text.find("standard output") == std::string::npos)
        text += failure.output == "-" ? " (standard output)" : " (output " + failure.output + ")";
    return text;
}

void PrintFileFailure(const std::string &label, const FileFailure &failure)
{
    // A read that stopped early says how far it came, and that --partial keeps that much.
    std::string hint;
    // Tested before linesRead: once a partial output exists, advising --partial would be
    // pointless.
    if (failure.partialLines >= 0)
        hint = "written with the lines read, the rest filled";
    else if (failure.linesRead >= 0)
        hint = std::to_string(failure.linesRead) + " of " + std::to_string(failure.lines) +
               " lines read; --partial writes them";
    std::string text = FailureText(failure);
    PrintFileReports(label.c_str(), failure.reports, text.empty() ? "conversion failed" : text,
                     hint);
    // With reports present the text served only as an unused fallback above, so it is told here;
    // without them it has been printed already.
    if (!failure.reports.empty() && !text.empty())
        TellFailure(label, text);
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
        // The reset above drops reports and line counts the conversion had filled in, so only this
        // reason is told; failure must not be null.
        failure->message = "out of memory";
        return false;
    }
}
