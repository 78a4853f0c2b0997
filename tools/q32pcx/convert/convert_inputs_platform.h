// Each platform's half of planning a run's inputs (convert_inputs_posix.cpp,
// convert_inputs_win32.cpp).
#pragma once

#include <string>

#include "tools/q32pcx/formats/formats.h"

// One look at a named input before its outputs are named.
struct InputGlance {
    std::string identity;  // its FileIdentityKey, empty when nothing is there
    // Dcx for a DCX file; natively Gif or Tiff for a file that may hold several pages;
    // Unknown for the rest (one output), and for everything when not lookInside.
    Format format = Format::Unknown;
};

// lookInside: the first bytes of a regular file are read for its format.
InputGlance GlanceAtInput(const std::string &in, bool lookInside);
