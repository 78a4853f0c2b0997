// q32pcx info for the formats the tool reads itself (PNG, PNM, BMP, GIF, TIFF, JPEG, TGA,
// WebP): what their readers say of each image, under the keys a PCX file's description
// shares with them.
#pragma once

#include <string>

#include "tools/q32pcx/formats/formats.h"
#include "tools/q32pcx/cli/json.h"

// The format of the file at path by its first bytes (named name: a .tga name tells TGA);
// Unknown when it cannot be read.
Format ProbeImageFormat(const std::string &path, const std::string &name);

// Describes the file at path (named name in the output), one entry per page, as JSON
// objects {file, format, width, height, pages, type, bits, dpi} (page too for a file of
// several pages; error {text} for one that cannot be read) or as text after *printed
// entries. False when a page could not be read (told on stderr).
// brief: one line a page on stdout ("scan.tif[2]: TIFF 640x480 …"), "NAME: error: …" on stderr.
bool DescribeImageFile(const std::string &path, const std::string &name, Format format, JsonWriter *json,
                       int *printed, bool brief = false);
