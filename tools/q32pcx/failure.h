// Why a file failed, and whose trouble it was.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

enum class FailureKind {
    Input,   // the input cannot be read or converted as asked
    Output,  // the output file cannot be made, written or put in place: named in the message
    Module,  // the module (or the host around it) failed; its reports say why
};

// The module's reports when it made any, else the tool's own text.
struct FileFailure {
    FailureKind kind = FailureKind::Input;
    std::string message;
    std::vector<HostReport> reports;
};
