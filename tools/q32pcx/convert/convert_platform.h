// Each platform's half of one conversion (convert_posix.cpp, convert_win32.cpp).
#pragma once

#include <memory>

#include "tools/q32pcx/image/image_io.h"

// A PNG input's reader as the conversion reads it: natively a large image is inflated
// and unfiltered on a core of its own (read_ahead.h); on Windows WIC's reader is read
// where it was opened.
std::unique_ptr<RowReader> PngRowsAhead(std::unique_ptr<RowReader> reader);
