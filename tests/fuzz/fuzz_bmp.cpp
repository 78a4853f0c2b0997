// The tool's BMP reader on any bytes (fuzz_image_reader.h's invariant).
#include "fuzz_image_reader.h"
#include "tools/q32pcx/image/image_formats.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzReadImage(data, size, OpenBmpReader);
    return 0;
}
