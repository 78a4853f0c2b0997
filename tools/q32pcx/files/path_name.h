// The parts of a path.
#pragma once

#include <cstddef>
#include <string>

// Where the file name of a path starts (after the last / or \).
size_t BaseNameStart(const std::string &path);
