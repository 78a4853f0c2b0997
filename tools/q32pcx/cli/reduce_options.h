// The colour reduction options of `convert` on the command line: their parsing, the
// checks of how they combine.
#pragma once

#include <vector>

#include "tools/q32pcx/convert/convert_reduce.h"
#include "tools/q32pcx/cli/options.h"

// The options of reduction, for the command line's parser; they fill *options.
void AddReduceOptions(std::vector<OptionSpec> *specs, ReduceOptions *options);

// The combinations that make no sense, and --colors and --palette in a build without
// libimagequant: end the command with exitUsage after printing why.
CommandEnd CheckReduceOptions(const ReduceOptions &options);


