// The one-line description of an image, as `info --brief` prints it and `view` titles it:
// "scan.pcx: PCX 640x480 indexed256 8-bit 1 plane RLE 96 dpi 123456 bytes".
#pragma once

#include <string>

#include "host/host.h"
#include "tools/q32pcx/formats/pcx/dcx_input.h"

// "scan.pcx", a DCX page "scan.dcx[2]".
std::string BriefName(const InputImage &image);
// From the module's block of a PCX image; compression: the dialog's text for it, empty
// when the dialog was not shown.
std::string BriefLine(const InputImage &image, const FileData &block,
                      const std::string &compression);
