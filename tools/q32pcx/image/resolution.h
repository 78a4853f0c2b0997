// Resolutions in dots per metre (PNG's pHYs, BMP's header) to the tool's dots per inch ×
// 10000 and back.
#pragma once

#include <cstdint>

#include "tools/q32pcx/image/image_io.h"

// Dots per metre to the tool's dots per inch × 10000 and back (rounded to the
// nearest dot per metre, within 32 bits). Only the metre unit gives a resolution.
void ResolutionFromPhys(uint32_t xPerMetre, uint32_t yPerMetre, bool metre, ImageInfo *info);
bool PhysFromResolution(const ImageInfo &info, uint32_t *xPerMetre, uint32_t *yPerMetre);
