// What convert --dcx and convert --tiff share: one output of many pages, written whole or
// not at all.
#pragma once

#include <string>
#include <vector>

#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/files/output_rules.h"

// A failure of the output itself, on stderr.
void PrintOutputFailure(const std::string &out, const std::string &message);
// Whether out is to be written from inputs under the rules for existing outputs; when
// not, *status is the exit status: 0 for an output left alone, 1 for one refused (told).
bool PagedOutputWanted(const std::vector<std::string> &inputs, const std::string &out,
                       const OutputRules &rules, int *status);
// The end of the output out, its pages' writer finished (sound when it was, and no page
// failed): committed, else discarded and told (pageFailed: since a page failed). The exit
// status: 1 too when --partial salvaged a page.
int EndPagedOutput(OutputFile *output, const std::string &out, bool sound, bool pageFailed,
                   bool partial);
