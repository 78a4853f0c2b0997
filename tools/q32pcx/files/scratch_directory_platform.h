// Each platform's half of scratch directories (scratch_directory_posix.cpp,
// scratch_directory_win32.cpp): CreateScratchDirectory (scratch_directory.h), and this.
#pragma once

#include <string>

// The directory removed, once empty; nothing said when it cannot be.
void RemoveEmptyDirectory(const std::string &directory);
