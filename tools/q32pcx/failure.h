// Why a file failed, and whose trouble it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"

enum class FailureKind {
    Input,   // the input cannot be read or converted as asked
    Output,  // the output file cannot be made, written or put in place: named in the message
    Module,  // the module (or the host around it) failed; its reports say why
};

// --partial fills in the lines a damaged image lacks only while the whole image holds at
// most this many bytes of pixels as decoded; a larger one is cut to the lines it got.
constexpr uint64_t salvageFillLimit = 64ull << 20;

// The module's reports when it made any, else the tool's own text.
struct FileFailure {
    FailureKind kind = FailureKind::Input;
    std::string message;
    std::vector<HostReport> reports;
    // --partial: the module's read failed, yet the output was written with the first
    // partialLines of its lines and the rest filled; -1 when there is no output.
    int partialLines = -1;
    int lines = 0;
    // Such an output cut to its first partialLines lines, the rest not filled in: the
    // bytes of pixels the whole image would have held (0 when it was filled).
    uint64_t fullBytes = 0;
};

// On stderr: the module's reports (or the message), the message after them, and for a
// partial output "LABEL: partial: 312 of 480 lines" (and when it is cut to them, so).
void PrintFileFailure(const std::string &label, const FileFailure &failure);

// Runs a conversion: memory that runs out is that file's failure ("out of memory"),
// and the other files are still converted. The conversion's output file has removed
// its temporary on the way out.
bool ConvertGuarded(const std::function<bool(FileFailure *failure)> &convert, FileFailure *failure);
