// The tool's GIF reader (giflib underneath) on any bytes: its count of the pages, then the
// first and the last page composed (fuzz_image_reader.h's invariant for each).
#include "fuzz_image_reader.h"
#include "tools/q32pcx/image/image_formats.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FileFailure failure;
    int pages = CountGifPages(FuzzFile(data, size), &failure);
    FuzzCheck(pages > 0 || !failure.message.empty(), "no pages and no message");
    for (int page : {1, pages > 1 ? pages : 0})
        if (page)
            FuzzReadImage(data, size, [page](FILE *file, FileFailure *why) { return OpenGifReader(file, page, why); });
    return 0;
}
