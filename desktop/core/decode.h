// PCX and DCX files in memory decoded through the module: the one decoder of every
// desktop front end. Thread-safe: each call holds the module's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "desktop/core/image.h"

enum class DesktopKind { Pcx, Dcx, Other, NeedMore };

// What the first bytes say: a PCX header's first two bytes (manufacturer 10, a version
// the format has), the DCX id, or neither; NeedMore before 4 bytes.
DesktopKind DesktopKindOf(const uint8_t *head, size_t size);

// Decodes page (from 0; 0 for a PCX file) of the file's bytes. With pixels false, only
// what the header gives (size, form, palette, resolution, pages). False with *error in
// English (the module's report and its context, "... (822/6/2)") when the file is
// turned down or its data fails; nothing is kept then.
bool DesktopDecode(const uint8_t *bytes, size_t size, int page, bool pixels, DesktopImage *image,
                   std::string *error);

// The image as RGB rows (3 * width bytes each), for libraries that take RGB.
void DesktopToRgb(const DesktopImage &image, uint8_t *rgb, size_t stride);
