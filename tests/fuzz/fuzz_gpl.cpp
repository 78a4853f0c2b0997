// The GIMP palette parser of --palette on any text: every input gives a palette of 1 to
// 256 colours or a refusal with a reason, and nothing is read outside the text (the
// fuzzer's buffer is exactly the input, so ASan sees a byte more).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/q32pcx/formats/palette/gimp_palette.h"

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Palette palette;
    FileFailure failure;
    if (ParseGimpPalette((const char *)data, size, &palette, &failure)) {
        Check(palette.count >= 1 && palette.count <= 256, "a palette of no or too many colours");
        Check(failure.message.empty(), "a palette read with an error");
        for (int i = 3 * palette.count; i < 3 * 256; ++i)
            Check(palette.rgb[i] == 0, "an entry beyond the count");
    } else {
        Check(!failure.message.empty(), "a refusal without a reason");
    }
    return 0;
}
