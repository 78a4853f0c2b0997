// Measured on 4000 x 4000 photographs and screens (24-bit and 256 colours) in bands of
// 512 KB: bytes in matches of six or more at a distance above one were 0.3 to 0.7 % of
// the slices wherever Z_RLE came out no larger, and 2.5 % or more wherever it came out
// larger (up to six times); the threshold sits between, at 1/64.
#include "tools/q32pcx/formats/png/png_deflate_estimate.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr size_t sliceBytes = 16384;
constexpr size_t reachBytes = 32768;  // deflate's window
constexpr int hashBits = 15;
constexpr size_t longMatch = 6;  // shorter matches buy little over literals

inline uint32_t Key(const uint8_t *at)
{
    uint32_t key;
    memcpy(&key, at, 4);
    return (key * 2654435761u) >> (32 - hashBits);
}

// Bytes of [at, end) in matches of longMatch or more found through the table (one
// candidate a key), runs stepped over. The table holds positions + 1 (0: none).
size_t LongMatchBytes(const uint8_t *base, size_t from, size_t at, size_t end,
                      std::vector<uint32_t> &table)
{
    std::fill(table.begin(), table.end(), 0);
    for (size_t i = from; i < at && i + 4 <= end; ++i)
        table[Key(base + i)] = (uint32_t)(i + 1);
    size_t covered = 0;
    size_t i = at;
    while (i + 4 <= end) {
        uint32_t &slot = table[Key(base + i)];
        size_t candidate = slot;
        slot = (uint32_t)(i + 1);
        if (i > 0 && base[i] == base[i - 1]) {
            while (i < end && base[i] == base[i - 1])
                ++i;
            continue;
        }
        if (candidate && i + 1 - candidate > 1 && i + 1 - candidate <= reachBytes) {
            const uint8_t *earlier = base + candidate - 1;
            size_t length = 0;
            while (i + length < end && length < 258 && earlier[length] == base[i + length])
                ++length;
            if (length >= 4) {
                if (length >= longMatch)
                    covered += length;
                i += length;
                continue;
            }
        }
        ++i;
    }
    return covered;
}

}  // namespace

bool PngRunsSuffice(const uint8_t *data, size_t length, size_t before)
{
    std::vector<uint32_t> table((size_t)1 << hashBits);
    const uint8_t *base = data - before;
    size_t covered = 0, looked = 0;
    for (size_t at : {length / 4, length / 4 * 3}) {
        size_t slice = std::min(sliceBytes, length - at);
        size_t start = before + at;
        covered += LongMatchBytes(base, start - std::min(start, reachBytes), start,
                                  start + slice, table);
        looked += slice;
    }
    return covered * 64 < looked;
}

bool PngMostlyRuns(const uint8_t *data, size_t length)
{
    // Eight slices of 4 KB spread over the data, or all of it when it is no larger.
    constexpr size_t slices = 8, sliceLength = 4096;
    size_t repeats = 0, looked = 0;
    for (size_t k = 0; k < slices; ++k) {
        size_t from = length <= slices * sliceLength ? k * length / slices
                                                      : k * (length - sliceLength) / (slices - 1);
        size_t to = length <= slices * sliceLength ? (k + 1) * length / slices : from + sliceLength;
        for (size_t i = std::max<size_t>(from, 1); i < to; ++i)
            repeats += data[i] == data[i - 1];
        looked += to - std::max<size_t>(from, 1);
    }
    return repeats * 5 >= looked * 4;
}
