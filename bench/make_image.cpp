// q32_bench_image: writes a synthetic PNM image for the end-to-end benchmark.
//
//   q32_bench_image KIND WIDTH HEIGHT OUT
//   KIND: rgb (P6, every colour), pal256 / pal16 / pal8 / pal4 (P6 with at most that
//         many colours), gray (P5), bw (P4)
//
// The picture is the one of bench/pattern.h.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pattern.h"

using bench::Level;

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: q32_bench_image rgb|pal256|pal16|pal8|pal4|gray|bw W H OUT\n");
        return 2;
    }
    const std::string kind = argv[1];
    const long width = std::atol(argv[2]);
    const long height = std::atol(argv[3]);
    if (width < 1 || height < 1 || width > 65535 || height > 65535) {
        std::fprintf(stderr, "q32_bench_image: bad size\n");
        return 2;
    }
    uint32_t levels = 256;
    if (kind.compare(0, 3, "pal") == 0)
        levels = (uint32_t)std::atoi(kind.c_str() + 3);
    const bool bw = kind == "bw", gray = kind == "gray";
    if (!bw && !gray && kind != "rgb" && levels != 256 && levels != 16 && levels != 8 &&
        levels != 4) {
        std::fprintf(stderr, "q32_bench_image: unknown kind '%s'\n", kind.c_str());
        return 2;
    }

    FILE *out = std::fopen(argv[4], "wb");
    if (!out) {
        std::perror(argv[4]);
        return 1;
    }
    std::fprintf(out, "%s\n%ld %ld\n%s", bw ? "P4" : gray ? "P5" : "P6", width, height,
                 bw ? "" : "255\n");
    const size_t rowBytes = bw ? (size_t)(width + 7) / 8 : (size_t)width * (gray ? 1 : 3);
    std::vector<uint8_t> row(rowBytes);
    for (long y = 0; y < height; ++y) {
        std::memset(row.data(), 0, rowBytes);
        for (long x = 0; x < width; ++x) {
            if (bw) {
                if (Level((uint32_t)x, (uint32_t)y, 0, 2))
                    row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
            } else if (gray) {
                row[x] = (uint8_t)Level((uint32_t)x, (uint32_t)y, 0, 256);
            } else if (kind == "rgb") {
                for (uint32_t c = 0; c < 3; ++c)
                    row[3 * x + c] = (uint8_t)Level((uint32_t)x, (uint32_t)y, c, 256);
            } else {
                // One index, spread over a palette of distinct colours.
                uint32_t i = Level((uint32_t)x, (uint32_t)y, 0, levels);
                row[3 * x] = (uint8_t)(i * 37);
                row[3 * x + 1] = (uint8_t)(i * 101 + 13);
                row[3 * x + 2] = (uint8_t)(255 - i);
            }
        }
        if (std::fwrite(row.data(), 1, rowBytes, out) != rowBytes) {
            std::perror(argv[4]);
            return 1;
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
