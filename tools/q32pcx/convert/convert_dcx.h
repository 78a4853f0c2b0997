// convert --dcx OUT: one DCX file whose pages are the images of the inputs in order
// (a DCX input gives its pages), each written by the module as a PCX page.
#pragma once

#include <string>
#include <vector>

#include "tools/q32pcx/convert/convert_inputs.h"

// Writes out ("-" for standard output) from inputs, atomically: when an input or a page
// fails, nothing is written. A page that --partial salvaged is written, and the exit
// status is still 1. Returns the exit status.
int WriteDcxOutput(const PcxModule &module, const std::vector<std::string> &inputs,
                   const std::string &out, const ConvertSettings &settings,
                   const RunOptions &options);
