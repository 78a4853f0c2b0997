// Each platform's half of scratch directories (scratch_directory_posix.cpp,
// scratch_directory_win32.cpp): CreateScratchDirectory and RemoveScratchDirectoryFromSignal
// (scratch_directory.h), and these.
#pragma once

#include <string>

// The directory removed, once empty; nothing said when it cannot be.
void RemoveEmptyDirectory(const std::string &directory);
// The directory made is no longer the signal handler's to remove (once it is removed).
void ForgetScratchDirectory();
