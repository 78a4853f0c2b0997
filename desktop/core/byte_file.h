// Bytes in memory as a file for the module, and a file the module wrote as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

// A file holding a copy of the bytes, positioned at its start, gone when closed: a
// memory file of the platform layer natively, a scratch file on Windows.
HFILE DesktopFileOfBytes(const uint8_t *bytes, size_t size, std::string *error);

// An empty scratch file for the module to write (in memory natively).
HFILE DesktopScratchFile(std::string *error);

// Every byte of an open file, from its start.
bool DesktopBytesOfFile(HFILE file, std::vector<uint8_t> *bytes, std::string *error);
