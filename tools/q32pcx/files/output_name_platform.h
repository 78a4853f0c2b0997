// Each platform's half of output names (output_name_posix.cpp, output_name_win32.cpp):
// what output_name.cpp asks of the system's limits.
#pragma once

#include <cstddef>
#include <string>

// The longest file name of the usual file systems, in bytes.
constexpr size_t fileNameMax = 255;

// The room for the file name of a temporary beside path, whose own name is nameSize
// long: fileNameMax, on Windows less when the whole path would pass the system's limit;
// 0 when there is none.
size_t TemporaryNameRoom(const std::string &path, size_t nameSize);

// The start of the character at or before cut in name (a character stays whole: UTF-8
// natively, a double-byte code page's pair on Windows).
size_t CharacterStart(const std::string &name, size_t cut);
