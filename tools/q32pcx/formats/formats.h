// The image formats `convert` reads and writes, and how a file's format is found.
#pragma once

#include <cstddef>
#include <string>

enum class Format { Unknown, Pcx, Png, Ppm, Pgm, Pbm, Pnm, Dcx };

// ASCII letters to lower case.
std::string Lower(std::string text);
// The format of an extension, with or without its dot ("png", ".PPM"); Unknown if none.
Format FormatByName(const std::string &ext);
// The format of a file name's extension; Unknown without one.
Format FormatOfPath(const std::string &path);

// The format a file's first bytes show: PCX (byte 0 is 10, the maker's mark), DCX (its
// 32-bit id 987654321), PNG (its eight-byte signature), PNM ("P1" to "P6"); Unknown for
// anything else.
Format FormatOfContent(const unsigned char *bytes, size_t count);
// Why a file whose content and name show none of them is refused.
extern const char notAnImageReason[];
