// Where a stream stands in its file, and the file's size, in 64 bits on either platform
// (file_position_posix.cpp, file_position_win32.cpp).
#pragma once

#include <cstdint>
#include <cstdio>

// The stream's position; -1 when it has none (a pipe) or it cannot be told.
int64_t StreamPosition(FILE *file);
// fseek to a 64-bit offset: true once there.
bool SeekStream(FILE *file, int64_t offset, int whence);
// The size of the regular file behind the stream; -1 when it is none (a pipe, a
// terminal) or cannot be looked at.
int64_t RegularFileSize(FILE *file);
