// What is at an output's path, each platform's way of looking (output_rules_posix.cpp,
// output_rules_win32.cpp), for the rules of output_rules.cpp.
#pragma once

#include <string>

#include "tools/q32pcx/files/output_rules.h"

enum class OutputState { Absent, Writable, ReadOnly };

// What is at an output's path, looked at once: whether a file is there, whether its
// owner may write it, and which file it is.
struct ExistingOutput {
    OutputState state = OutputState::Absent;
    std::string identity;  // FileIdentityKey; empty when nothing is there
};

// An existing output that its owner may not write (mode 0444) is ReadOnly, whoever runs
// the tool (root too, who could write it anyway). look, when given, gets what the
// output's creation needs (natively).
ExistingOutput LookAtOutput(const std::string &path, OutputLook *look);
