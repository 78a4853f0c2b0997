// --save-palette FILE and `q32pcx palette IN OUT`: a palette written out, by FILE's
// extension: GIMP .gpl, Paint Shop Pro .pal (JASC text), Adobe .act, or a small swatch
// image (.pcx written by the module, .png): 8 x 8 pixels an entry, 16 entries a row, its
// palette the entries in their order, so that --palette reads it back.
#pragma once

#include <string>

#include "host/host.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/image/palette.h"

// Whether path's extension is one SavePaletteFile writes.
bool SavesPaletteTo(const std::string &path);

// Writes palette (1 to 256 entries) to path, atomically (a temporary renamed when
// complete). False with *failure saying why.
bool SavePaletteFile(const PcxModule &module, const std::string &path, const Palette &palette,
                     FileFailure *failure);
