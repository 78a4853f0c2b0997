// GIMP palettes (.gpl), a text format: the third source of --palette.
#pragma once

#include <cstddef>
#include <string>

#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/image/palette.h"

// A GIMP palette's text: a first line "GIMP Palette", then lines "R G B [name]" (each
// 0–255, separated by blanks), with "Name:", "Columns:" and "#" comment lines allowed
// anywhere after the first. 1 to 256 colours. False with *failure (naming the line) on
// anything else; the text need not end in a newline and may hold any bytes.
bool ParseGimpPalette(const char *text, size_t size, Palette *palette, FileFailure *failure);

// The largest .gpl read: 256 lines of colour with long names and comments fit easily.
constexpr size_t gimpPaletteMaxBytes = 1 << 20;
