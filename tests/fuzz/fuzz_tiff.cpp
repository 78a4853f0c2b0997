// The tool's TIFF reader (libtiff underneath) on any bytes: its count of the pages, then
// the first and the last page, 16-bit samples kept or scaled to 8 bits (--depth 8) as the
// input's length chooses (fuzz_image_reader.h's invariant for each).
#include "fuzz_image_reader.h"
#include "tools/q32pcx/image/image_formats.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FileFailure failure;
    int pages = CountTiffPages(FuzzFile(data, size), &failure);
    FuzzCheck(pages > 0 || !failure.message.empty(), "no pages and no message");
    for (int page : {1, pages > 1 ? pages : 0}) {
        if (!page)
            continue;
        ReadRequest request;
        request.page = page;
        request.depth8 = size % 2 != 0;
        FuzzReadImage(data, size, [&](FILE *file, FileFailure *why) { return OpenTiffReader(file, request, why); });
    }
    return 0;
}
