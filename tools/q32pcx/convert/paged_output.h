// What convert --dcx and convert --tiff share: one output of many pages, written whole or
// not at all.
#pragma once

#include <string>
#include <vector>

#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/files/output_rules.h"

// Whether out is to be written from inputs under the rules for existing outputs: the
// command goes on, or ends with exitSuccess for an output left alone, exitFileFailed
// for one refused (told).
CommandEnd PagedOutputUnwanted(const std::vector<std::string> &inputs, const std::string &out,
                               const OutputRules &rules);
// The end of the output out, its pages' writer finished (sound when it was, and no page
// failed): committed, else discarded and told (pageFailed: since a page failed). The exit
// status: 1 too when --partial salvaged a page.
int EndPagedOutput(OutputFile *output, const std::string &out, bool sound, bool pageFailed,
                   bool partial);
