// The image formats `convert` reads and writes, and how a file's format is found.
#pragma once

#include <cstddef>
#include <string>

enum class Format { Unknown, Pcx, Png, Ppm, Pgm, Pbm, Pnm, Dcx, Bmp, Gif, Tiff, Jpeg, Tga, Webp };

// ASCII letters to lower case.
std::string Lower(std::string text);
// The format of an extension, with or without its dot ("png", ".PPM"); Unknown if none.
Format FormatByName(const std::string &ext);
// The format of a file name's extension; Unknown without one.
Format FormatOfPath(const std::string &path);

// The first bytes of a file that FormatOfContent looks at.
constexpr size_t formatHeadBytes = 16;
// The format a file's first bytes show: PCX (byte 0 is 10, the maker's mark), DCX (its
// 32-bit id 987654321), PNG (its eight-byte signature), PNM ("P1" to "P6"), BMP ("BM"),
// GIF ("GIF87a", "GIF89a"), TIFF ("II*\0", "MM\0*"), JPEG (FF D8 FF), WebP ("RIFF" and
// "WEBP" at 8); Unknown for anything else. TGA has no signature: its extension tells it
// (FormatOfNamedContent).
Format FormatOfContent(const unsigned char *bytes, size_t count);
// Why a file whose content and name show none of them is refused.
extern const char notAnImageReason[];
// The same for a file called name: a .tga file whose header is a sound TGA header is TGA
// even where its first byte would make it PCX (an image ID of 10 bytes).
Format FormatOfNamedContent(const std::string &name, const unsigned char *bytes, size_t count);
// How messages name a format: "BMP", "TIFF".
const char *FormatName(Format format);
