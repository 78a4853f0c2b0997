// A directory of scratch files for the processes of one run: made in the temporary
// directory (TMPDIR, else /tmp; on Windows the system's), private to its owner, with a
// random name; removed with what the run put in it. Its path ends with the separator.
#pragma once

#include <string>
#include <vector>

#include "tools/q32pcx/failure/failure.h"

// Makes the directory; false with *failure saying why.
bool CreateScratchDirectory(std::string *path, FileFailure *failure);
// Removes the files named (in path) and then the directory.
void RemoveScratchDirectory(const std::string &path, const std::vector<std::string> &names);
// Removes the directory that CreateScratchDirectory made and RemoveScratchDirectory has
// not removed yet, with every file in it (what a worker left there): for the clean-up of
// a signal that ends the tool, once its workers have stopped. Safe in a signal handler;
// in a worker process, which shares the directory, it does nothing.
void RemoveScratchDirectoryFromSignal();
