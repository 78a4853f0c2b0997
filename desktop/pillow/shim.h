// The C interface of the Pillow plugin's shim (desktop/pillow/shim.cpp), which
// q32pcx/pillow.py reaches through ctypes with the same layout.
#pragma once

#include <cstddef>
#include <cstdint>

#define Q32_SHIM extern "C" __attribute__((visibility("default")))

struct q32pcx_info {
    int width, height;
    int form;             // DesktopForm: 0 bilevel, 1 grey, 2 indexed, 3 RGB
    int paletteEntries;
    int page, pages;
    double xDpi, yDpi;    // 0: unknown
};

// Decodes page of the file's bytes; with pixels, *image is a handle for q32pcx_pixels,
// q32pcx_palette and q32pcx_free. 1 on success, else 0 with the English reason in error.
Q32_SHIM int q32pcx_decode(const uint8_t *bytes, size_t size, int page, int pixels,
                           q32pcx_info *info, void **image, char *error, size_t errorSize);
// The decoded pixels (rows of (width + 7) / 8, width or 3 * width bytes) and their length.
Q32_SHIM const uint8_t *q32pcx_pixels(void *image, size_t *size);
// 3 bytes an entry.
Q32_SHIM const uint8_t *q32pcx_palette(void *image);
Q32_SHIM void q32pcx_free(void *image);

// A PCX file of the image in the data type named as q32pcx's --type names it ("" or
// nullptr: chosen from the form); *file is a handle for q32pcx_file_bytes and
// q32pcx_free_file. 1 on success, else 0 with the English reason in error.
Q32_SHIM int q32pcx_encode(int form, int width, int height, const uint8_t *pixels, size_t size,
                           const uint8_t *palette, int paletteEntries, double xDpi, double yDpi,
                           const char *type, void **file, char *error, size_t errorSize);
Q32_SHIM const uint8_t *q32pcx_file_bytes(void *file, size_t *size);
Q32_SHIM void q32pcx_free_file(void *file);
