// The tool's PNM reader on any file: the input as a file in memory whose length the
// reader knows, as it knows a regular file's. Every file must give a decoded image or
// a clean error: a refusal with a reason, rows of exactly RowBytes bytes (ASan sees a
// byte more) with the bits behind a 1-bit row's last pixel clear, a failed row with a
// reason, no row past the last. Memory stays bounded: a decoded raster is never larger
// than the file (the reader checks the header's size against the bytes left), and the
// runs use -malloc_limit_mb so that one large allocation is a finding. The file is read
// inside the tool's one guard (ConvertGuarded), as a conversion reads it: memory that
// runs out while the reader opens is the file's failure, "out of memory", not the end of
// the process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/image/image_io.h"

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

volatile unsigned sink;

// The file read whole: false with *failure when it is refused or a row fails.
bool ReadPnm(FILE *file, size_t size, FileFailure *failure)
{
    // 16-bit samples kept or scaled to 8 bits (--depth 8), chosen by the input's length
    // so that both ways are reached.
    bool depth8 = size % 2 != 0;
    std::unique_ptr<RowReader> reader = OpenPnmStream(file, (int64_t)size, failure, depth8);
    if (!reader) {
        Check(!failure->message.empty(), "a file refused without a reason");
        return false;
    }
    const ImageInfo &info = reader->info();
    Check(info.width >= 1 && info.height >= 1, "an empty image accepted");
    Check(info.form == PixelForm::Bilevel || info.form == PixelForm::Gray8 ||
              info.form == PixelForm::Rgb24 ||
              (!depth8 && (info.form == PixelForm::Gray16 || info.form == PixelForm::Rgb48)),
          "a PNM image in a form PNM has not");
    uint64_t raster = 0;
    Check(CheckedMultiply(RowBytes(info), (uint64_t)info.height, &raster) && raster <= size,
          "a raster larger than the file accepted");

    std::vector<uint8_t> row(RowBytes(info));
    uint8_t lastMask = (uint8_t)(info.width % 8 ? 0xFF >> (info.width % 8) : 0);
    unsigned checksum = 0;
    for (int y = 0; y < info.height; ++y) {
        if (!reader->ReadRow(row.data())) {
            Check(!reader->failure().message.empty(), "a row failed without a reason");
            *failure = reader->failure();
            return false;
        }
        if (info.form == PixelForm::Bilevel)
            Check((row.back() & lastMask) == 0, "bits behind the last pixel of a 1-bit row");
        for (uint8_t byte : row)
            checksum += byte;
    }
    Check(!reader->ReadRow(row.data()), "a row past the last");
    Check(!reader->failure().message.empty(), "the row past the last failed without a reason");
    sink = checksum;  // keeps the rows' bytes read
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)  // fmemopen takes no empty buffer; an empty file is not PNM anyway
        return 0;
    FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    Check(file != nullptr, "fmemopen");
    FileFailure failure;
    if (!ConvertGuarded([&](FileFailure *into) { return ReadPnm(file, size, into); }, &failure))
        Check(!failure.message.empty(), "a failure without a reason");
    return 0;
}
