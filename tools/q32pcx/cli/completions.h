// The shell completions of q32pcx, written from the option table: commands, options,
// the values of the options that take a few, and file names by the extensions read.
#pragma once

#include <string>

std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();
