// The C API of q32pcx.wasm, called by the page's worker (page/worker.js). Every call
// answers in JSON (UTF-8, valid until the next call); pixels and written files stay in
// the module's memory until q32_close or the next write, at the addresses given.
// One image is open at a time: the worker runs one job after the other.
#pragma once

#include <cstdint>

#define Q32_WEB_API extern "C" __attribute__((used, visibility("default")))

// The bounds below (api/limits.h): {"maxPixels": ..., "maxMemory": ...}.
Q32_WEB_API const char *q32_limits(void);
// The module's string table, {"id": "text", ...}, for the page's English line.
Q32_WEB_API const char *q32_strings(void);
// The DCX page table of a file's first bytes (size: the whole file's length):
// {"dcx": false} or {"dcx": true, "error": ..., "pages": [{number, offset, end, error}]}.
Q32_WEB_API const char *q32_dcx_table(const uint8_t *head, uint32_t headSize, double fileSize);
// Identifies a PCX file (or a DCX page's bytes) through the module and keeps it open:
// {"ok": true, "block": {...}, "dialog": {...}, "palette": [...], "reports": [...]}
// or {"ok": false, "error": {context, message, text}, "reports": [...]}.
Q32_WEB_API const char *q32_identify(const uint8_t *data, uint32_t size, const char *name);
// Reads the open image's lines through the module into RGBA pixels (q32_pixels):
// {"ok": true, "lines": height} or {"ok": false, "lines": decoded, "error": {...}}.
// An image of more than the bound's pixels is refused before anything is allocated.
Q32_WEB_API const char *q32_read(void);
Q32_WEB_API uint8_t *q32_pixels(void);
// Closes the open image and frees its pixels.
Q32_WEB_API void q32_close(void);
// Writes a PCX file of the type named as the tool names them (truecolor24, hicolor16,
// indexed256, gray256, indexed16, blackwhite) through the module, from a PCX
// file's lines (read through the module) or from RGBA pixels (a browser-decoded image,
// every pixel opaque): {"ok": true, "size": n} with the file at q32_output, or
// {"ok": false, "error": {...}}. Colours are never reduced: a type that cannot hold
// the image's colours is refused with why.
Q32_WEB_API const char *q32_write_pcx(const uint8_t *data, uint32_t size, const char *typeName);
Q32_WEB_API const char *q32_write_rgba(const uint8_t *rgba, int width, int height, const char *typeName);
Q32_WEB_API const uint8_t *q32_output(void);
Q32_WEB_API uint32_t q32_output_size(void);
