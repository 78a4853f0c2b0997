// Why a file failed, and whose trouble it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

// The tool's exit status.
enum ExitCode {
    exitSuccess = 0,
    exitFileFailed = 1,  // a file failed; the others were still handled
    exitUsage = 2,
};

// How a step of a command ends: the exit status when the command ends there (after
// --help, a usage error, a failure told), empty when the command goes on.
using CommandEnd = std::optional<int>;

// Whose trouble a failure is, which decides how it is told: an output's names the
// output after the reason; an output's for a full disk (FileFailure::diskFull) also ends
// a batch. (A usage error is told before any file is looked at, and the
// module's and the host's troubles are an input's or an output's, told by the module's
// reports when it made any.)
enum class FailureKind {
    Input,   // the input cannot be read or converted as asked
    Output,  // the output file cannot be made, written or put in place
};

// --partial fills in the lines a damaged image lacks only while the whole image holds at
// most this many bytes of pixels as decoded; a larger one is cut to the lines it got.
constexpr uint64_t salvageFillLimit = 64ull << 20;

// The module's reports when it made any, else the tool's own text.
struct FileFailure {
    FailureKind kind = FailureKind::Input;
    std::string message;
    // An output's failure: that output ("-" for standard output), named after message
    // unless message names standard output already; empty when the message names it.
    std::string output;
    std::vector<HostReport> reports;
    // --partial: the module's read failed, yet the output was written with the first
    // partialLines of its lines and the rest filled; -1 when there is no output.
    int partialLines = -1;
    int lines = 0;
    // Such an output cut to its first partialLines lines, the rest not filled in: the
    // bytes of pixels the whole image would have held (0 when it was filled).
    uint64_t fullBytes = 0;
    // A read of the module that stopped early: the lines it handed over (of lines); -1
    // when the read did not stop so.
    int linesRead = -1;
    // An output's failure for want of room on its disk, as the system said where the
    // write failed: every output after it would fail alike, so it ends a batch.
    bool diskFull = false;
};

// Sets *failure (when given) to an input's trouble, or an output's, with reason; false,
// so that a step ends with `return FailInput(failure, "...");`. In this header, so that
// the DCX table and the pixel forms, which the desktop and web builds take alone, fill
// in a failure without the printer.
inline bool FailAs(FileFailure *failure, FailureKind kind, std::string reason)
{
    if (failure) {
        failure->kind = kind;
        failure->message = std::move(reason);
    }
    return false;
}
inline bool FailInput(FileFailure *failure, std::string reason)
{
    return FailAs(failure, FailureKind::Input, std::move(reason));
}
inline bool FailOutput(FileFailure *failure, std::string reason)
{
    return FailAs(failure, FailureKind::Output, std::move(reason));
}

// The module's reports for a file on stderr: first what happened in English, with what
// to do (hint, else the English table's advice), "q32pcx: FILE: read error: ... (...)",
// then every report as the module made it, for the record, "q32pcx: FILE: module:
// Erreur de lecture de fichier, 822/6/2"; fallback when the module said nothing.
void PrintFileReports(const char *path, const std::vector<HostReport> &reports,
                      const std::string &fallback, const std::string &hint = "");
// "read error: the file is damaged or cut short (hint)".
std::string EnglishReport(const HostReport &report, const std::string &hint = "");
// "module: Erreur de lecture de fichier, 822/6/2".
std::string ModuleRecord(const HostReport &report);

// The report that says why the module turned a file down: the entry point's own,
// the last one made.
const HostReport *DecidingReport(const std::vector<HostReport> &reports);

// The failure's reason as told: its message, an output's failure naming the output.
std::string FailureText(const FileFailure &failure);
// On stderr: the module's reports (or the message), the message after them, and for a
// partial output "LABEL: partial: 312 of 480 lines" (and when it is cut to them, so).
void PrintFileFailure(const std::string &label, const FileFailure &failure);

// The one line a failure is told in, on stderr: "q32pcx: LABEL: MESSAGE".
void TellFailure(const std::string &label, const std::string &message);

// The failures of a part of a run (a job's images, the pages of one output, a command's
// files): each told on stderr as it comes, and counted here.
class FailureTally {
public:
    void Tell(const std::string &label, const std::string &message)
    {
        TellFailure(label, message);
        ++count_;
    }
    void Tell(const std::string &label, const FileFailure &failure)
    {
        PrintFileFailure(label, failure);
        ++count_;
    }
    uint32_t count() const { return count_; }

private:
    uint32_t count_ = 0;
};

// Runs a conversion: memory that runs out is that file's failure ("out of memory"),
// and the other files are still converted. The conversion's output file has removed
// its temporary on the way out.
bool ConvertGuarded(const std::function<bool(FileFailure *failure)> &convert, FileFailure *failure);
