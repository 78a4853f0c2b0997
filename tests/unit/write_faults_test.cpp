// Every failure of a write, made by the platform layer: each allocation, lock,
// write (failed or short) and the final resize. Each is reported once at its
// place, leaves no block or lock behind and leaves FileData as the host had it.
#ifndef _WIN32
#include <gtest/gtest.h>

#include "module/exports.h"
#include "support/platform_state.h"
#include "support/reports.h"
#include "write_test_support.h"

namespace {

// Width 9 makes padding necessary in all the formats, and two lines give a first and a last one.
// The counts in Plans depend on both numbers: four planes times two lines are the eight pixel
// writes of Indexed16.
constexpr INT width = 9;
constexpr INT height = 2;

// The members before and after are the bytes of the FileData block around the write; file is what
// the write left on disk.
struct Outcome {
    INT result;
    Bytes file;
    Bytes before, after;
    std::string reports;
};

// One write of a 9 x 2 image with the nth call of a kind failing (n 0: none).
Outcome WriteWithFault(INT dataType, PlatformCall call, long nth, long shortBytes = -1,
                       size_t blockSize = 754)
{
    // Forty entries are more than the 16-colour palette takes and fewer than the 256-colour one
    // holds.
    std::vector<PALETTEENTRY> entries(40, PALETTEENTRY{9, 8, 7, 0});
    HPALETTE palette = MakePalette(entries);
    HGLOBAL block = MakeFileData({width, height, dataType, 720000, 720000, palette}, blockSize);
    LineSource source(RandomLines(dataType, width, height, 21));
    Outcome outcome;
    // The palette, block and lines are ready and the block is copied before a fault is armed, so
    // the fault cannot hit this preparation.
    outcome.before = BlockBytes(block);
    {
        // These objects go in reverse order at the end of the scope: the faults are lifted first,
        // then NothingLeftBehind is destroyed while the recorder and the file still exist.
        TestFile file;
        ReportRecorder recorder;
        NothingLeftBehind nothingLeft;
        FaultScope faults;
        PlatformSetShortWrite(shortBytes);
        PlatformFailNth(call, nth);
        outcome.result =
            qfPcxFileWrite(file.handle(), block, source.hostArg(), source.callback());
        // Faults are switched off before the file is read back, so that only the write itself can
        // meet one.
        PlatformResetFaults();
        outcome.file = file.bytes();
        outcome.reports = recorder.contexts();
    }
    outcome.after = BlockBytes(block);
    GlobalFree(block);
    DeleteObject(palette);
    return outcome;
}

// Calls of a kind that a clean write makes.
long CallsOfCleanWrite(INT dataType, PlatformCall call)
{
    // The image must match the one in WriteWithFault, because the calls counted here are the ones
    // made to fail there.
    std::vector<PALETTEENTRY> entries(40, PALETTEENTRY{9, 8, 7, 0});
    HPALETTE palette = MakePalette(entries);
    HGLOBAL block = MakeFileData({width, height, dataType, 720000, 720000, palette});
    LineSource source(RandomLines(dataType, width, height, 21));
    TestFile file;
    FaultScope faults;
    EXPECT_EQ(qfPcxFileWrite(file.handle(), block, source.hostArg(), source.callback()), 1);
    // Taken before the block and palette are released, so the cleanup does not add to the count.
    long calls = PlatformCallsMade(call);
    GlobalFree(block);
    DeleteObject(palette);
    return calls;
}

std::vector<std::string> Repeated(int count, const char *context)
{
    return std::vector<std::string>((size_t)count, context);
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The length of contexts is also the number of calls of this kind that a clean write must make.
struct FaultPlan {
    const char *name;
    INT dataType;
    PlatformCall call;
    std::vector<std::string> contexts;  // the report of failing call n, n from 1
};

std::vector<FaultPlan> Plans()
{
    // Indexed16 stores its palette in the header before the pixels, the 256-colour types store
    // theirs behind the pixels. The same reports therefore appear in a different order in the
    // plans below.
    const std::vector<std::string> palette256 = {"823/3/1", "823/3/2"};
    const std::vector<std::string> lines = {"823/4/1", "823/4/2"};
    std::vector<FaultPlan> plans = {
        {"Indexed16 writes", Indexed16, PlatformCallWrite,
         Join({"823/2/1", "823/3/4"}, Repeated(8, "823/4/6"))},
        {"Indexed256 writes", Indexed256, PlatformCallWrite,
         {"823/2/1", "823/4/3", "823/4/3", "823/3/3", "823/3/4"}},
        {"Gray256 writes", Gray256, PlatformCallWrite,
         {"823/2/1", "823/4/3", "823/4/3", "823/3/3", "823/3/4"}},
        {"TrueColor24 writes", TrueColor24, PlatformCallWrite,
         Join({"823/2/1"}, Repeated(6, "823/4/4"))},
        {"HiColor16 writes", HiColor16, PlatformCallWrite,
         Join({"823/2/1"}, Repeated(6, "823/4/4"))},
        {"BlackWhite writes", BlackWhite, PlatformCallWrite, {"823/2/1", "823/4/5", "823/4/5"}},
        {"Indexed16 allocations", Indexed16, PlatformCallAlloc, Join(palette256, lines)},
        {"Indexed256 allocations", Indexed256, PlatformCallAlloc, Join(lines, palette256)},
        {"Gray256 allocations", Gray256, PlatformCallAlloc, Join(lines, palette256)},
        {"Indexed16 locks", Indexed16, PlatformCallLock,
         Join(Join({"823/1/1"}, palette256), Join(lines, {"823/1/1"}))},
        {"Indexed256 locks", Indexed256, PlatformCallLock,
         Join(Join({"823/1/1"}, lines), Join(palette256, {"823/1/1"}))},
    };
    // Without a palette two allocations remain. The locks are four: FileData, the two for the
    // lines, and FileData again for the update.
    for (INT dataType : {TrueColor24, HiColor16, BlackWhite}) {
        plans.push_back({"allocations", dataType, PlatformCallAlloc, lines});
        plans.push_back(
            {"locks", dataType, PlatformCallLock, Join(Join({"823/1/1"}, lines), {"823/1/1"})});
    }
    for (INT dataType : {TrueColor24, HiColor16, Indexed256, Gray256, Indexed16, BlackWhite})
        plans.push_back({"resize", dataType, PlatformCallRealloc, {"823/1/1"}});
    return plans;
}

TEST(WriteFaults, EveryFailingCallIsReportedOnceAndChangesNoFileData)
{
    for (const FaultPlan &plan : Plans()) {
        SCOPED_TRACE(std::string(plan.name) + " of type " + std::to_string(plan.dataType));
        // An extra or missing call in the writer stops the test here, so a new call cannot go
        // without an expected report.
        ASSERT_EQ(CallsOfCleanWrite(plan.dataType, plan.call), (long)plan.contexts.size())
            << "the plan does not cover every call";
        // With n 0 nothing fails, which gives the complete file that the partial ones are compared
        // with.
        Bytes clean = WriteWithFault(plan.dataType, plan.call, 0).file;
        for (size_t n = 1; n <= plan.contexts.size(); n++) {
            Outcome outcome = WriteWithFault(plan.dataType, plan.call, (long)n);
            EXPECT_EQ(outcome.result, 0) << "call " << n;
            // The whole recorded string must equal one context, so a second report for the same
            // failure would fail the comparison too.
            EXPECT_EQ(outcome.reports, plan.contexts[n - 1]) << "call " << n;
            EXPECT_EQ(outcome.after, outcome.before) << "FileData changed, call " << n;
            // What was written stays: a part of the complete file.
            ASSERT_LE(outcome.file.size(), clean.size());
            // Bytes 16 to 63 are left out because the 16-colour palette is put there by a later
            // write. If that write fails, the header is in the file but differs from the clean one
            // in this range.
            if (outcome.file.size() > 64) {
                EXPECT_EQ(Slice(outcome.file, 64, outcome.file.size()),
                          Slice(clean, 64, outcome.file.size() - 64))
                    << "call " << n;
            }
            // The resize and the last lock belong to the FileData update, which follows the last
            // file write.
            bool afterTheFile = plan.call == PlatformCallRealloc ||
                                (plan.call == PlatformCallLock && n == plan.contexts.size());
            if (afterTheFile) {
                EXPECT_EQ(outcome.file, clean) << "the file is complete";
            }
        }
    }
}

TEST(WriteFaults, ShortWritesFailLikeFailedOnes)
{
    for (const FaultPlan &plan : Plans()) {
        if (plan.call != PlatformCallWrite)
            continue;
        SCOPED_TRACE(plan.name);
        for (size_t n = 1; n <= plan.contexts.size(); n++) {
            // One byte stored; none of the one-byte marker.
            long stored = plan.contexts[n - 1] == "823/3/3" ? 0 : 1;
            Outcome failed = WriteWithFault(plan.dataType, plan.call, (long)n);
            // Storing the whole one-byte marker would be a full write and no failure, which is why
            // its stored count is zero.
            Outcome shortened = WriteWithFault(plan.dataType, plan.call, (long)n, stored);
            EXPECT_EQ(shortened.result, 0) << "call " << n;
            EXPECT_EQ(shortened.reports, plan.contexts[n - 1]) << "call " << n;
            EXPECT_EQ(shortened.after, shortened.before) << "call " << n;
            // The stored byte stays in the file (inside the header for the 16 colours).
            size_t grown = plan.dataType == Indexed16 && n == 2 ? 0 : (size_t)stored;
            // The failed write is the measure: if the first line of Indexed256 fails, 128 bytes
            // remain, and with one byte stored 129.
            EXPECT_EQ(shortened.file.size(), failed.file.size() + grown) << "call " << n;
        }
    }
}

TEST(WriteFaults, AHeaderCutShortStaysInTheFile)
{
    // One byte short of the 128-byte header, the closest a short write can come to a full one.
    Outcome outcome = WriteWithFault(Indexed256, PlatformCallWrite, 1, 127);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.reports, "823/2/1");
    EXPECT_EQ(outcome.file.size(), 127u);
}

TEST(WriteFaults, AFailedResizeKeepsASmallBlockAsItWas)
{
    // A block of 640 bytes has to grow to 754. When that fails, the host must still hold a valid
    // block of the old size with the old content.
    Outcome outcome = WriteWithFault(Indexed256, PlatformCallRealloc, 1, -1, 640);
    EXPECT_EQ(outcome.result, 0);
    EXPECT_EQ(outcome.reports, "823/1/1");
    EXPECT_EQ(outcome.after.size(), 640u);
    EXPECT_EQ(outcome.after, outcome.before);
}

}  // namespace
#endif
