// PNG's row filters, and the choice among them that libpng and Pillow make for 8-bit
// grey and RGB rows: the filter whose output has the smallest sum of absolute values,
// each byte taken as signed (ties go to the lower filter type). With SSE2, a row of 1024
// bytes or more below another is measured on every other block of sixteen bytes past
// its first pixel (the choice may differ; the row's bytes are always its filter's).
#pragma once

#include <cstddef>
#include <cstdint>

enum PngFilterType : uint8_t { pngFilterNone, pngFilterSub, pngFilterUp, pngFilterAverage, pngFilterPaeth };

// The five filters of one row into out (1 + rowBytes bytes: the type, then the row).
// prior is the row above, nullptr for the first row (taken as zeros); bpp is the bytes
// of a whole pixel (1 for grey, 3 for RGB). scratch holds 4 × rowBytes bytes.
void FilterPngRowAdaptive(const uint8_t *row, const uint8_t *prior, size_t rowBytes, int bpp,
                          uint8_t *scratch, uint8_t *out);
