// Each platform's half of `convert`'s command (convert_command_posix.cpp,
// convert_command_win32.cpp).
#pragma once

#include <string>

// Whether the input in can be opened and read again: standard input, a pipe or a device
// cannot (on Windows a named input always can).
bool InputReadableTwice(const std::string &in);
