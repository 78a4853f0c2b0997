// The palette files of --palette and --save-palette beside GIMP's .gpl: Paint Shop Pro's
// .pal (JASC text; the RIFF form Windows tools write is read too) and Adobe's colour
// table .act (768 bytes of colours, or 772 with the count). Reading is by content where
// the format has a signature, writing by the name's extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/image/palette.h"

enum class PaletteText { Gimp, Jasc, Act };

// The file kind of an extension ("gpl", "pal", "act", lower case); false for others.
bool PaletteTextOfExtension(const std::string &ext, PaletteText *kind);

// A .pal file's bytes, JASC text ("JASC-PAL", "0100", the count, then "R G B" lines) or
// RIFF ("RIFF", "PAL ", a "data" chunk of a LOGPALETTE): 1 to 256 colours in file order.
bool ParsePalFile(const uint8_t *data, size_t size, Palette *palette, FileFailure *failure);

// An .act file's bytes: 768 bytes of 256 colours, optionally followed by a big-endian
// count of the colours used and the transparent entry (0xFFFF for none).
bool ParseActFile(const uint8_t *data, size_t size, Palette *palette, FileFailure *failure);

// The bytes of the palette as a file of that kind. An .act of fewer than 256 colours is
// the 772-byte form: the entries past the count are black and the count says how many
// are used, no entry transparent.
std::string FormatPaletteFile(const Palette &palette, PaletteText kind);

// The largest palette file read: the longest sound JASC or GIMP text of 256 colours is
// far smaller.
constexpr size_t paletteFileMaxBytes = 1 << 20;
