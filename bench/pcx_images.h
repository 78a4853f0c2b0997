// PCX files of every layout the module reads, made of the benchmark picture
// (bench/pattern.h), and the host lines of every data type it writes. The benchmarks'
// own small encoder makes the files, so that reading is measured on input that does
// not come from the code under test.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pattern.h"
#include "module/filedata.h"
#include "pcx/format.h"

namespace bench {

using Bytes = std::vector<uint8_t>;

// A size from the environment (name), or normal; Q32_BENCH_TINY set gives tiny, for the
// smoke runs that only prove the benchmarks still build and run.
inline DWORD EnvSize(const char *name, DWORD normal, DWORD tiny)
{
    const char *t = std::getenv("Q32_BENCH_TINY");
    if (t && *t && *t != '0')
        return tiny;
    const char *v = std::getenv(name);
    long n = v ? std::atol(v) : 0;
    return n > 0 ? (DWORD)n : normal;
}

// A PCX layout: what a file holds per pixel and plane.
struct Layout {
    const char *name;
    BYTE bitsPerPlane;
    BYTE planes;
    WORD paletteInfo;  // 2: grey
    bool endPalette;   // the 769-byte block behind the image
};

inline const Layout layouts[] = {
    {"bw-1bit", 1, 1, 1, false},      {"2bit", 2, 1, 1, false},
    {"4bit", 4, 1, 1, false},         {"8color-3planes", 1, 3, 1, false},
    {"16color-4planes", 1, 4, 1, false}, {"indexed256", 8, 1, 1, true},
    {"gray256", 8, 1, 2, true},       {"truecolor24", 8, 3, 1, false},
};

inline WORD BytesPerLine(const Layout &layout, DWORD width)
{
    DWORD bits = width * layout.bitsPerPlane;
    DWORD bytes = (bits + 7) / 8;
    return (WORD)((bytes + 1) / 2 * 2);
}

// One plane-line as runs and literals, as a PCX writer would.
inline void EncodeLine(Bytes *out, const uint8_t *line, size_t length)
{
    size_t i = 0;
    while (i < length) {
        uint8_t value = line[i];
        size_t count = 1;
        while (count < 63 && i + count < length && line[i + count] == value)
            ++count;
        if (count == 1 && value < 0xC0) {
            out->push_back(value);
        } else {
            out->push_back((uint8_t)(0xC0 | count));
            out->push_back(value);
        }
        i += count;
    }
}

// The plane-lines of picture line y in the layout, bytesPerLine bytes each.
inline void PlaneLines(const Layout &layout, DWORD width, DWORD y, WORD bytesPerLine,
                       uint8_t *planes)
{
    std::memset(planes, 0, (size_t)bytesPerLine * layout.planes);
    const uint32_t levels = layout.planes == 1 ? 1u << layout.bitsPerPlane
                            : layout.planes == 3 && layout.bitsPerPlane == 1 ? 8u : 16u;
    for (DWORD x = 0; x < width; ++x) {
        if (layout.bitsPerPlane == 8) {
            for (BYTE p = 0; p < layout.planes; ++p)
                planes[(size_t)p * bytesPerLine + x] = (uint8_t)Level(x, y, p, 256);
        } else if (layout.planes == 1) {
            const uint32_t v = Level(x, y, 0, levels);
            const DWORD bit = x * layout.bitsPerPlane;
            planes[bit / 8] |= (uint8_t)(v << (8 - layout.bitsPerPlane - bit % 8));
        } else {
            const uint32_t v = Level(x, y, 0, levels);
            for (BYTE p = 0; p < layout.planes; ++p)
                if (v >> p & 1)
                    planes[(size_t)p * bytesPerLine + x / 8] |= (uint8_t)(0x80 >> (x % 8));
        }
    }
}

inline Bytes PcxFile(const Layout &layout, DWORD width, DWORD height)
{
    PcxHeader header;
    std::memset(&header, 0, sizeof header);
    header.manufacturer = 10;
    header.version = 5;
    header.encoding = 1;
    header.bitsPerPlane = layout.bitsPerPlane;
    header.xMax = (WORD)(width - 1);
    header.yMax = (WORD)(height - 1);
    header.hDpi = header.vDpi = 72;
    for (int i = 0; i < 48; ++i)  // a 16-colour palette in the header
        header.headerPalette[i] = (BYTE)(i * 5);
    header.planes = layout.planes;
    header.bytesPerLine = BytesPerLine(layout, width);
    header.paletteInfo = layout.paletteInfo;

    Bytes file((const uint8_t *)&header, (const uint8_t *)&header + sizeof header);
    Bytes planes((size_t)header.bytesPerLine * layout.planes);
    for (DWORD y = 0; y < height; ++y) {
        PlaneLines(layout, width, y, header.bytesPerLine, planes.data());
        for (BYTE p = 0; p < layout.planes; ++p)
            EncodeLine(&file, planes.data() + (size_t)p * header.bytesPerLine, header.bytesPerLine);
    }
    if (layout.endPalette) {
        file.push_back(0x0C);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                file.push_back((uint8_t)(layout.paletteInfo == 2 ? i : i * (c + 1)));
    }
    return file;
}

// A data type the module writes, and the bytes of one host line of it.
struct WriteType {
    const char *name;
    INT dataType;
    DWORD bytesPerPixelTimes8;  // 24 bits, 16 bits, 8 bits or 1 bit per pixel
};

inline const WriteType writeTypes[] = {
    {"truecolor24", TrueColor24, 24}, {"hicolor16", HiColor16, 16}, {"indexed256", Indexed256, 8},
    {"gray256", Gray256, 8},          {"indexed16", Indexed16, 8},  {"blackwhite", BlackWhite, 1},
};

// Host line y of the picture; room for the module's in-place padding included.
inline void HostLine(const WriteType &type, DWORD width, DWORD y, uint8_t *line)
{
    const size_t bytes = ((size_t)width * type.bytesPerPixelTimes8 + 7) / 8;
    std::memset(line, 0, bytes + 4);
    for (DWORD x = 0; x < width; ++x) {
        switch (type.dataType) {
        case TrueColor24:
            for (uint32_t c = 0; c < 3; ++c)
                line[3 * x + c] = (uint8_t)Level(x, y, c, 256);
            break;
        case HiColor16: {
            const uint32_t v = Level(x, y, 0, 65536);
            line[2 * x] = (uint8_t)v;
            line[2 * x + 1] = (uint8_t)(v >> 8);
            break;
        }
        case Indexed16:
            line[x] = (uint8_t)Level(x, y, 0, 16);
            break;
        case BlackWhite:
            if (Level(x, y, 0, 2))
                line[x / 8] |= (uint8_t)(0x80 >> (x % 8));
            break;
        default:
            line[x] = (uint8_t)Level(x, y, 0, 256);
            break;
        }
    }
}

inline size_t HostLineBytes(const WriteType &type, DWORD width)
{
    return ((size_t)width * type.bytesPerPixelTimes8 + 7) / 8 + 4;
}

// Bytes of one line as the host receives it, the measure of the read benchmarks: 8
// pixels per byte for 1-bit images, three bytes per pixel for 24-bit ones, else one.
inline size_t HostReadLineBytes(const Layout &layout, DWORD width)
{
    if (layout.bitsPerPlane == 1 && layout.planes == 1)
        return BytesPerLine(layout, width);
    return (size_t)width * (layout.bitsPerPlane == 8 && layout.planes == 3 ? 3 : 1);
}

}  // namespace bench
