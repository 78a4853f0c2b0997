// Cheap looks at filtered image data that stand in for compressing it twice: which of
// zlib's strategies a band wants, and whether the data is mostly runs.
#pragma once

#include <cstddef>
#include <cstdint>

// True when matches longer than a run (a distance above one byte) are rare in the data:
// then zlib's Z_RLE is as small as its usual strategy, and several times faster (photos
// after the filters). Looks at two 16 KB slices of length bytes at data, each after the
// bytes before it (up to 32 KB, from data - before on) have primed a table of 4-byte keys.
bool PngRunsSuffice(const uint8_t *data, size_t length, size_t before);

// True when at least four bytes in five repeat the byte before them (drawings, screens,
// flat areas), judged on 32 KB of it at most: such data is cheap to search harder.
bool PngMostlyRuns(const uint8_t *data, size_t length);
