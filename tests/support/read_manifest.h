// tests/fixtures/read/manifest.txt: one fixture a line, tab-separated — file, outcome,
// expected pixels, the readers that agree, a note. Lines starting with # are comments.
// With it, what the unit and the integration fixture tests both need: the expected pixels
// (a PPM file) and a read's lines as the same RGB.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/filedata.h"
#include "platform/platform.h"

namespace testsupport {

struct ManifestLine {
    std::string file, outcome, expected, readers, note;
};

// folder ends with a separator.
inline std::vector<ManifestLine> LoadReadManifest(const std::string &folder)
{
    std::vector<ManifestLine> lines;
    std::ifstream in(folder + "manifest.txt");
    std::string text;
    while (std::getline(in, text)) {
        if (text.empty() || text[0] == '#')
            continue;
        std::istringstream fields(text);
        ManifestLine line;
        std::getline(fields, line.file, '\t');
        std::getline(fields, line.outcome, '\t');
        std::getline(fields, line.expected, '\t');
        std::getline(fields, line.readers, '\t');
        std::getline(fields, line.note, '\t');
        lines.push_back(line);
    }
    return lines;
}

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// A P6 file as the fixture script writes it: "P6\n<w> <h>\n255\n" and the pixels. No pixels
// when it is anything else.
inline RgbImage LoadPpm(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    RgbImage image;
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    size_t start = (size_t)in.tellg() + 1;
    if (magic == "P6" && maxValue == 255 && start <= bytes.size())
        image.rgb.assign(bytes.begin() + (long)start, bytes.end());
    return image;
}

// The host's lines of a read as RGB, the way the host's data type says: bits, RGB triples,
// grey levels, or indices into the palette.
inline RgbImage HostLinesAsRgb(INT dataType, INT width, const std::vector<PALETTEENTRY> &palette,
                               const std::vector<std::vector<uint8_t>> &lines)
{
    RgbImage image;
    image.width = width;
    image.height = (int)lines.size();
    for (const std::vector<uint8_t> &line : lines)
        for (int x = 0; x < width; ++x) {
            uint8_t r, g, b;
            if (dataType == BlackWhite) {
                r = g = b = (line[(size_t)x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            } else if (dataType == TrueColor24) {
                r = line[3 * (size_t)x];
                g = line[3 * (size_t)x + 1];
                b = line[3 * (size_t)x + 2];
            } else if (dataType == Gray256) {
                r = g = b = line[(size_t)x];
            } else {
                uint8_t index = line[(size_t)x];
                EXPECT_LT(index, palette.size()) << "index past the palette";
                PALETTEENTRY entry = index < palette.size() ? palette[index] : PALETTEENTRY{};
                r = entry.peRed;
                g = entry.peGreen;
                b = entry.peBlue;
            }
            image.rgb.insert(image.rgb.end(), {r, g, b});
        }
    return image;
}

}  // namespace testsupport
