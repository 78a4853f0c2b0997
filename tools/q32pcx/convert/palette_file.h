// --palette FILE: the palette to remap to, from a palette file (GIMP .gpl, Paint Shop
// Pro .pal, Adobe .act) or from a PCX or PNG image (read by the tool's own readers, the
// PCX through the module). An image with a palette gives it in file order; any other
// image of at most 256 colours gives its colours in the order they first appear, row by
// row. The entries keep that order: their indices are the output's.
#pragma once

#include <cstddef>
#include <string>

#include "host/host.h"
#include "tools/q32pcx/convert/palette_remap.h"
#include "tools/q32pcx/failure/failure.h"

// The palette of FILE by its extension: .gpl, .pal, .act, .pcx or .png. False with
// *failure saying why (unreadable, not one of these, an image of more than 256 colours).
bool LoadPaletteFile(const PcxModule &module, const std::string &path, Palette *palette,
                     FileFailure *failure);

// `q32pcx palette IN`: the palette of a palette file (by its extension) or of an image
// that has one, found by its content: a PCX or PNG file, a DCX file's page (0 for the
// first). False with *failure: unreadable, or an image without a palette (RGB, grey).
bool LoadIndexedPalette(const PcxModule &module, const std::string &path, int page,
                        Palette *palette, FileFailure *failure);
