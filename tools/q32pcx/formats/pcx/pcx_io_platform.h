// Each platform's half of the PCX reads and writes through the module (pcx_io_posix.cpp,
// pcx_io_win32.cpp): natively a small file is written through a memory file of the
// platform layer; on Windows every file is the module's to write directly.
#pragma once

#include <cstdint>
#include <functional>

#include "tools/q32pcx/formats/pcx/pcx_io.h"

// The module's write of the image into file, the way both halves end.
bool WriteThroughModule(const PcxModule &module, HFILE file, const ImageInfo &info, int dataType,
                        const std::function<bool(uint8_t *line)> &fillRow, FileFailure *failure);

// The write of a file small enough for a memory file: true with *written set when it
// went that way, false when the write is to go to file directly (on Windows always).
bool WritePcxThroughMemory(const PcxModule &module, HFILE file, const ImageInfo &info,
                           int dataType, const std::function<bool(uint8_t *line)> &fillRow,
                           FileFailure *failure, bool *written);
