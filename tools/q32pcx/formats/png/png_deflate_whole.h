// Raw deflate of an image's whole filtered data at once, by libdeflate: faster than zlib
// at a given size, and smaller at a given time, but with no dictionary or flush, so only
// for an image whose data is one band (every small file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The data as one final deflate block sequence, at zlib's level (0 stored, 1 to 9); false
// when memory runs out. Below 9, data that is mostly runs is searched one level harder,
// which on screens and drawings costs little and keeps their files no larger than zlib's
// best strategy at that level.
bool DeflateWhole(const uint8_t *data, size_t length, int level, std::vector<uint8_t> *out);

// libdeflate's compressors are kept per thread and level for the life of the process,
// so a batch of small files sets them up once. This drops the calling thread's (so that
// the next one is allocated afresh, through libdeflate's allocator of the moment).
void ReleaseWholeDeflaters();
