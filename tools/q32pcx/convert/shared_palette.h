// --shared: one palette of --colors N for every image of a run. Pass one counts each
// input's colours (a DCX input's pages in order) into a histogram of its own, with -j
// in worker processes that each leave theirs in a scratch file; the tool merges them in
// input order into one bounded histogram (quantize.h), from which the palette is chosen
// once, so that -j 1 and -j N choose the same. Pass two maps every image to it, as
// --palette does. Memory is two histograms' whatever the number of images.
#pragma once

#include <string>
#include <vector>

#include "tools/q32pcx/convert/convert_inputs.h"

// Chooses the palette for inputs into settings->palette. A set's palette is every
// input's: when one cannot be read, it is told and the command ends with exitFileFailed,
// nothing written.
// hand: what each worker is handed (RunInWorkers).
CommandEnd ChooseSharedPalette(const PcxModule &module, const std::vector<std::string> &inputs,
                        int workers, const RunOptions &options, ConvertSettings *settings,
                        const JobsHand &hand = nullptr);

// On Windows, where each worker is the tool started again: in a worker of pass one,
// counts the inputs of its slice and returns true; in a worker of pass two, takes the
// palette the tool chose into settings->palette and returns false. False elsewhere.
bool ServeSharedPaletteWorker(const PcxModule &module, const std::vector<std::string> &inputs,
                              const RunOptions &options, ConvertSettings *settings);
