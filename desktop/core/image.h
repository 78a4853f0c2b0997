// An image as the desktop front ends hand it to their libraries and take it from them:
// whole, in memory, in one of the forms the module's data types read into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DesktopForm {
    Bilevel,   // 1 bit a pixel, the first in bit 7, 1 white; the bits after the last pixel 0
    Gray8,     // 1 byte a pixel, 0 black
    Indexed8,  // 1 byte a pixel, an index into palette
    Rgb24,     // red, green, blue
};

struct DesktopImage {
    int width = 0;
    int height = 0;
    DesktopForm form = DesktopForm::Rgb24;
    int dataType = 0;              // a decoded file's data type, as the module gives it
    std::vector<uint8_t> palette;  // Indexed8: 3 bytes an entry, 1 to 256 entries
    std::vector<uint8_t> pixels;   // height rows of DesktopRowBytes, top row first
    double xDpi = 0, yDpi = 0;     // 0: unknown
    int page = 0;                  // of a DCX file, from 0
    int pages = 1;                 // 1 for a PCX file
};

size_t DesktopRowBytes(DesktopForm form, int width);

// The most a decoded image may take in memory (its pixels in their form, and as RGB for
// a library that wants RGB): 1 GiB. Larger images are refused before anything is
// allocated for them.
constexpr uint64_t desktopMaxImageBytes = uint64_t(1) << 30;

// False with *error set when the image's RGB form would exceed desktopMaxImageBytes.
bool DesktopImageFits(int64_t width, int64_t height, std::string *error);
