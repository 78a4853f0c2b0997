// The tool's PNG reader on any bytes, as an in-memory file. Invariant: no crash, no
// sanitizer report, memory within the reader's caps (libFuzzer's RSS limit watches), and
// either a refusal with a message or an image within the tool's limits whose rows each
// come back whole (every palette index within the palette) or stop with a message.
// The windows build's own reading of the chunks before the image data (png_chunks.h)
// runs on the same bytes: a refusal with a message, or, where libpng accepts the file
// too, the same size and palette.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tools/q32pcx/formats/png/png_chunks.h"
#include "tools/q32pcx/formats/png/png_read.h"
#include "tools/q32pcx/formats/png/png_rules.h"

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fmemopen wants at least one byte; an empty file is refused like a short one.
    static const uint8_t nothing = 0;
    FILE *file = fmemopen((void *)(size ? data : &nothing), size ? size : 1, "rb");
    Check(file != nullptr, "fmemopen failed");
    PngHeader header;
    FileFailure why;
    bool parsed = ReadPngHeader(file, &header, &why);
    Check(parsed || !why.message.empty(), "a refusal of the chunks without a message");
    rewind(file);
    FileFailure failure;
    // 16-bit samples kept or scaled to 8 bits (--depth 8), chosen by the input's length
    // so that both ways are reached.
    bool depth8 = size % 2 != 0;
    std::unique_ptr<RowReader> reader = OpenPngReaderStream(file, &failure, depth8);
    if (!reader) {
        Check(!failure.message.empty(), "a refusal without a message");
        return 0;
    }
    const ImageInfo &info = reader->info();
    Check(info.width >= 1 && (uint32_t)info.width <= pngMaxWidth, "width outside the limits");
    Check(info.height >= 1 && (uint32_t)info.height <= pngMaxHeight, "height outside the limits");
    Check(info.form != PixelForm::Rgb565, "a PNG read as 16-bit RGB");
    Check(!depth8 || !IsWideForm(info.form), "16-bit rows where 8 bits were asked for");
    if (info.form == PixelForm::Indexed8)
        Check(info.paletteCount >= 1 && info.paletteCount <= 256, "a palette of no or too many entries");
    Check(info.xResolution >= 0 && info.yResolution >= 0, "a negative resolution");
    if (parsed) {
        Check(header.width == (uint32_t)info.width && header.height == (uint32_t)info.height,
              "the two readings of IHDR disagree on the size");
        if (info.form == PixelForm::Indexed8)
            Check(header.paletteCount == info.paletteCount &&
                      memcmp(header.palette, info.palette, 3 * info.paletteCount) == 0,
                  "the two readings of PLTE disagree");
    }
    // Exactly the row's size, so that a byte written beyond it is an ASan report.
    size_t bytes = RowBytes(info);
    std::unique_ptr<uint8_t[]> row(new uint8_t[bytes]);
    int y = 0;
    for (; y < info.height; ++y) {
        if (!reader->ReadRow(row.get())) {
            Check(!reader->failure().message.empty(), "a failed row without a message");
            break;
        }
        if (info.form == PixelForm::Indexed8)
            for (size_t i = 0; i < bytes; ++i)
                Check(row[i] < info.paletteCount, "a palette index beyond the palette");
    }
    if (y == info.height)
        Check(!reader->ReadRow(row.get()) && !reader->failure().message.empty(), "a row beyond the height");
    return 0;
}
