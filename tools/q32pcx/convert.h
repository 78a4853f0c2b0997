// One conversion of `convert`: an input file to an output file, rows streamed from the
// input's reader through the planned transform to the output's writer.
#pragma once

#include <string>

#include "tools/q32pcx/convert_reduce.h"
#include "tools/q32pcx/formats.h"
#include "tools/q32pcx/pcx_io.h"

// in and out are paths, or "-" for standard input and output; the input's format comes
// from the file itself.
struct ConvertJob {
    std::string in, out;
    Format outFormat;
};

struct ConvertSettings {
    ReduceOptions reduce;
    Palette palette;  // --palette FILE's
    bool typeGiven = false;
    Target pcxType = Target::PcxTrueColor24;
    bool progress = false;
    int pngCompression = 6;  // --compression: zlib's level of a PNG output
};

// Converts job.in to job.out: the output appears under its name only when complete.
// False with *failure set otherwise; memory that runs out throws std::bad_alloc.
bool ConvertFile(const PcxModule &module, const ConvertJob &job, const ConvertSettings &settings,
                 FileFailure *failure);
