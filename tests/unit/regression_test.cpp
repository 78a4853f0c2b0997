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
#ifndef _WIN32
#include "support/platform_state.h"
#endif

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
        FormatThousands(value, out, 14);
        const void *end = std::memchr(out, 0, 14);
        ASSERT_NE(end, nullptr) << "no terminator within 14 characters";
        for (size_t i = 14; i < sizeof out; ++i)
            EXPECT_EQ(out[i], 0x7E) << "written past the 14 characters at " << i;
    }
}

#ifndef _WIN32
// ---- writing -------------------------------------------------------------------------------
BYTE lineBytes[64] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 15};
void *lineSlot = lineBytes;

INT_PTR WINAPI SupplyLine(DWORD_PTR, DWORD, INT, INT, INT, DWORD, INT, INT)
{
    lineSlot = lineBytes;
    return reinterpret_cast<INT_PTR>(&lineSlot);
}

struct WriteOutcome {
    INT result;
    std::string contexts;
    bool fileDataKept;
};

// A write of the given image with one planned fault (count 0: none).
WriteOutcome WriteWith(INT dataType, INT width, INT height, PlatformCall failing, long nth)
{
    FaultScope faults;
    NothingLeftBehind nothing;
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FileData));
    FileData *fileData = static_cast<FileData *>(GlobalLock(handle));
    fileData->width = width;
    fileData->height = height;
    fileData->dataType = dataType;
    std::vector<BYTE> before(reinterpret_cast<BYTE *>(fileData),
                             reinterpret_cast<BYTE *>(fileData) + sizeof(FileData));
    GlobalUnlock(handle);
    HFILE file = PlatformOpenMemoryFile(nullptr, 0);

    ReportRecorder recorder;
    PlatformFailNth(failing, nth);
    WriteOutcome outcome{qfPcxFileWrite(file, handle, 0, &SupplyLine), "", false};
    PlatformResetFaults();
    outcome.contexts = recorder.contexts();
    fileData = static_cast<FileData *>(GlobalLock(handle));
    outcome.fileDataKept = GlobalSize(handle) == sizeof(FileData) &&
                           std::memcmp(fileData, before.data(), sizeof(FileData)) == 0;
    GlobalUnlock(handle);
    PlatformCloseMemoryFile(file);
    GlobalFree(handle);
    return outcome;
}

// A failed seek while a 16-colour image is written puts the palette, or the lines, in
// the wrong place: the write must fail rather than report a complete file (found by
// the fault sweep).
TEST(Regression, FailedSeekFailsASixteenColourWrite)
{
    for (long seek : {1L, 2L}) {  // to the header palette, to the pixel data
        SCOPED_TRACE(seek);
        WriteOutcome outcome = WriteWith(Indexed16, 10, 2, PlatformCallSeek, seek);
        EXPECT_EQ(outcome.result, 0);
        EXPECT_EQ(outcome.contexts.substr(0, 4), "823/") << outcome.contexts;
        EXPECT_EQ(outcome.contexts.find(' '), std::string::npos) << "one report: " << outcome.contexts;
        EXPECT_TRUE(outcome.fileDataKept);
    }
}

// The header builder took width - 1 and height - 1 in signed arithmetic, which
// overflows for the most negative size a host can store (fixture
// fuzz_write/width-int-min.bin; clang's UndefinedBehaviorSanitizer reports it, fixed
// by f9a4c10).
TEST(Regression, MostNegativeSizeIsRefusedWithoutOverflow)
{
    const INT types[] = {TrueColor24, HiColor16, Indexed256, Gray256, Indexed16, BlackWhite};
    for (INT type : types) {
        for (bool wide : {true, false}) {
            SCOPED_TRACE(std::to_string(type) + (wide ? " width" : " height"));
            WriteOutcome outcome =
                WriteWith(type, wide ? INT_MIN : 10, wide ? 2 : INT_MIN, PlatformCallAlloc, 0);
            EXPECT_EQ(outcome.result, 0);
            EXPECT_EQ(outcome.contexts, "823/2/2");
            EXPECT_TRUE(outcome.fileDataKept);
        }
    }
}
#endif

}  // namespace
