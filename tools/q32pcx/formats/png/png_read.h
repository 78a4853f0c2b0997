// The libpng reader on a file already open, which it takes over: the fuzz target's
// in-memory files. OpenPngReader (image_io.h) opens a path and comes here.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "tools/q32pcx/image/image_io.h"

// depth8: 16-bit samples scaled to 8 bits, else kept (image_io.h's OpenPngReader).
std::unique_ptr<RowReader> OpenPngReaderStream(FILE *file, FileFailure *failure, bool depth8 = false);
