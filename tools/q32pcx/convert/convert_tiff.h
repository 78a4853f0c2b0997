// convert --tiff OUT (or an input of several pages to one .tif): one TIFF file whose pages
// are the images of the inputs in order, a DCX, GIF or TIFF input giving its pages.
#pragma once

#include <string>
#include <vector>

#include "tools/q32pcx/convert/convert_inputs.h"

// Writes out from inputs, atomically: when an input or a page fails, nothing is written. A
// page that --partial salvaged is written, and the exit status is still 1. Returns the
// exit status.
int WriteTiffOutput(const PcxModule &module, const std::vector<std::string> &inputs, const std::string &out,
                    const ConvertSettings &settings, const RunOptions &options);
