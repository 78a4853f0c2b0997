// Each platform's half of the standard streams' guard (standard_streams_posix.cpp,
// standard_streams_win32.cpp).
#pragma once

// Whether the stream fd (0, 1 or 2) is closed: no file behind its number.
bool StandardStreamIsClosed(int fd);
// Opens the null device for reading as stream fd, which is closed.
void OpenStandardStreamOnNull(int fd);
