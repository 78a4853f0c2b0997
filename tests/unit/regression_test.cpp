// Faults that the fuzzers and the fault sweep found, each kept as the smallest case
// that shows it. The fuzz inputs themselves are in tests/fixtures/regressions/<target>/
// and replay in the fuzz-seeds-<target> tests.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/dialog.h"
#include "module/exports.h"
#include "module/filedata.h"
#include "support/reports.h"

namespace {

// FormatThousands promises to fit a buffer of 14 characters. The most negative value
// written with its sign and grouped is 15 bytes with the terminator
// (fixture fuzz_format/thousands-int-min.bin).
TEST(Regression, FormatThousandsFitsFourteenCharactersForEveryValue)
{
    const INT values[] = {INT_MIN, INT_MIN + 1, -1000000000, -1, INT_MAX};
    for (INT value : values) {
        SCOPED_TRACE(value);
        char out[14 + 8];
        std::memset(out, 0x7E, sizeof out);
        FormatThousands(value, out);
        const void *end = std::memchr(out, 0, 14);
        ASSERT_NE(end, nullptr) << "no terminator within 14 characters";
        for (size_t i = 14; i < sizeof out; ++i)
            EXPECT_EQ(out[i], 0x7E) << "written past the 14 characters at " << i;
    }
}

}  // namespace
