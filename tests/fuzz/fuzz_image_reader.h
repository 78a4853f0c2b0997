// The invariant every fuzz target of the tool's image readers checks, on any bytes as an
// in-memory file: no crash, no sanitizer report, memory within the readers' bounds
// (libFuzzer's RSS limit watches), and either a refusal with a message or an image within
// the tool's limits whose rows each come back whole (every palette index within the
// palette) or stop with a message, and no row beyond the height.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tools/q32pcx/image/image_io.h"

inline void FuzzCheck(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// The bytes as a stream the reader can seek in (fmemopen wants at least one byte).
inline FILE *FuzzFile(const uint8_t *data, size_t size)
{
    static const uint8_t nothing = 0;
    FILE *file = fmemopen((void *)(size ? data : &nothing), size ? size : 1, "rb");
    FuzzCheck(file != nullptr, "fmemopen failed");
    return file;
}

using FuzzOpener = std::function<std::unique_ptr<RowReader>(FILE *, FileFailure *)>;

inline void FuzzReadImage(const uint8_t *data, size_t size, const FuzzOpener &open)
{
    FileFailure failure;
    std::unique_ptr<RowReader> reader = open(FuzzFile(data, size), &failure);
    if (!reader) {
        FuzzCheck(!failure.message.empty(), "a refusal without a message");
        return;
    }
    const ImageInfo &info = reader->info();
    FuzzCheck(info.width >= 1 && info.height >= 1, "an empty image");
    FuzzCheck(info.form != PixelForm::Rgb565, "an image read as 16-bit RGB");
    if (info.form == PixelForm::Indexed8)
        FuzzCheck(info.paletteCount >= 1 && info.paletteCount <= 256, "a palette of no or too many entries");
    FuzzCheck(info.xResolution >= 0 && info.yResolution >= 0, "a negative resolution");
    // Exactly the row's size, so that a byte written beyond it is an ASan report.
    size_t bytes = RowBytes(info);
    std::unique_ptr<uint8_t[]> row(new uint8_t[bytes]);
    // A few hundred bytes of CCITT G4 can stand for an image of 65524 × 65524 that is all
    // one colour: half a gigabyte of rows, well inside the tool's limits but longer than a
    // fuzz input's time allows under the sanitizers. The rows are read up to this much.
    constexpr uint64_t rowBytesRead = 64ull << 20;
    int y = 0;
    for (; y < info.height && (uint64_t)y * bytes < rowBytesRead; ++y) {
        if (!reader->ReadRow(row.get())) {
            FuzzCheck(!reader->failure().message.empty(), "a failed row without a message");
            break;
        }
        if (info.form == PixelForm::Indexed8)
            for (size_t i = 0; i < bytes; ++i)
                FuzzCheck(row[i] < info.paletteCount, "a palette index beyond the palette");
    }
    if (y == info.height)
        FuzzCheck(!reader->ReadRow(row.get()) && !reader->failure().message.empty(), "a row beyond the height");
}
