// Each platform's half of finding the module (module_load_posix.cpp,
// module_load_win32.cpp).
#pragma once

#include <string>

// The path made absolute: a name without a folder is the file in the working
// directory, never one the library search path finds, and the module's path as
// printed is the whole of it.
std::string AbsoluteModulePath(const std::string &path);
// Whether anything is at path.
bool ModuleFileExists(const std::string &path);
