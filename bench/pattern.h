// The synthetic picture of the benchmarks: 64 x 64 tiles of three kinds, chosen by a
// hash of the tile: flat (one value: long runs), ramps (a value that changes every 1 to 8
// pixels: short runs) and noise (a new value at every pixel: literals). The run-length
// coder so meets long runs, short runs and long literal stretches in every line, as in a
// scan or a screenshot, and the same picture serves every layout.
#pragma once

#include <cstdint>

namespace bench {

inline uint32_t Hash(uint32_t a, uint32_t b)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// A level 0 .. levels-1 for one channel of pixel (x, y).
inline uint32_t Level(uint32_t x, uint32_t y, uint32_t channel, uint32_t levels)
{
    uint32_t tile = Hash(x / 64, y / 64);
    switch (tile % 3) {
    case 0:  // flat
        return Hash(tile, channel) % levels;
    case 1:  // ramp
        return ((x + y) / (1 + tile % 8) + channel * 7) % levels;
    default:  // noise
        return Hash(x * 131 + channel, y) % levels;
    }
}

}  // namespace bench
