// A palette as the tool's readers, writers and colour reduction share it.
#pragma once

#include <cstdint>

// Up to 256 colours, in the order of their indices.
struct Palette {
    int count = 0;
    uint8_t rgb[256 * 3] = {};  // red, green, blue; entries from count on stay 0
};
