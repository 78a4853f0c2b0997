// A reader's rows decoded on a thread of their own, a batch ahead of the caller, so that
// decoding one file (a PNG's inflate and unfiltering) and converting and writing it run
// on two cores. The rows, their order and every error are the reader's own: a damaged
// file fails at the same row with the same text.
#pragma once

#include <memory>

#include "tools/q32pcx/image/image_io.h"

// Whether an image is large enough for the thread to pay for itself.
bool WorthReadingAhead(const ImageInfo &info);

// reader, read ahead; reader must be freshly opened (no row read yet).
std::unique_ptr<RowReader> ReadRowsAhead(std::unique_ptr<RowReader> reader);
