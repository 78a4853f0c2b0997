// The names an output is written under: its temporary beside it, and the limits both
// must keep. A file name has at most 255 bytes on the usual file systems; on Windows a
// whole path (directory included, as the system completes it) at most 259 characters,
// what its ANSI calls take.
#pragma once

#include <string>

#include "tools/q32pcx/files/path_name.h"

// Empty when the output's name is within the limits, else why not ("its name is too
// long (300 bytes; the longest is 255)").
std::string OutputNameTooLong(const OutputPlace &place);

// A temporary name beside the output at place: ".NAME.q32pcx-RANDOM.tmp", NAME cut (never inside a
// character) so that the temporary's file name stays within 255 bytes and, on Windows,
// its whole path within 259 characters. Empty when even a NAME cut to nothing would not
// fit (a directory of nearly 259 characters).
std::string TemporaryNameFor(const OutputPlace &place, const std::string &random);
