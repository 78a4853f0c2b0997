// --palette FILE: the palette to remap to, from a PCX or PNG file that has one (read by
// the tool's own readers, the PCX through the module) or from a GIMP palette (.gpl).
// The entries keep FILE's order: their indices are the output's.
#pragma once

#include <cstddef>
#include <string>

#include "host/host.h"
#include "tools/q32pcx/palette_remap.h"

// The palette of FILE by its extension: .gpl, .pcx or .png. False with *error saying why
// (unreadable, not one of these, an image without a palette).
bool LoadPaletteFile(const PcxModule &module, const std::string &path, Palette *palette,
                     std::string *error);
