// What the page's build holds at most. The heap grows up to maxMemory (CMakeLists.txt
// gives the same figure to the linker); an image of more than maxPixels is refused
// before its pixels are allocated, so that its RGBA copy (4 bytes a pixel), its lines
// for a write (at most 3 bytes a pixel) and the file written all fit together.
#pragma once

#include <cstdint>

constexpr uint64_t webMaxMemory = uint64_t(2) << 30;
constexpr uint64_t webMaxPixels = uint64_t(1) << 26;  // 8192 x 8192
// The module's "Mémoire globale insuffisante.": the reason a larger image is refused.
constexpr int webMemoryMessage = 7115;
