// Fault sweep: for a file of every layout, and for a write of every data type, each
// platform call that the module makes is made to fail once, in turn, from the first
// to the last. Every run must end in the failure that the failing step reports: its
// report once (or the palette pair), the stage's failure result, nothing left
// behind, FileData as the host left it after a failed write, and no crash.
#ifndef _WIN32
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/dialog.h"
#include "module/exports.h"
#include "module/filedata.h"
#include "module/report.h"
#include "pcx/format.h"
#include "pcx/read/read.h"
#include "resources/ids.h"
#include "support/platform_state.h"
#include "support/reports.h"
#include "support/rle.h"
#include "unit/dialog_harness.h"

namespace {

using Bytes = std::vector<BYTE>;

// ---- what each report means -------------------------------------------------------------
enum class Stage { identify, read, write };

struct SiteOutcome {
    const char *context;   // the first report of the run
    Stage stage;           // the call that fails
    INT result;            // its expected result
    const char *follower;  // the report that must follow it, or ""
};

const SiteOutcome siteOutcomes[] = {
    {"821/1/1", Stage::identify, 0, ""},
    {"821/1/3", Stage::identify, -1, ""},
    {"821/5/2", Stage::identify, -1, "821/1/6"},
    {"821/5/3", Stage::identify, -1, "821/1/6"},
    {"821/5/4", Stage::identify, -1, "821/1/6"},
    {"821/5/5", Stage::identify, -1, "821/1/6"},
    {"821/5/6", Stage::identify, -1, "821/1/6"},
    {"821/1/7", Stage::identify, -1, ""},
    {"822/2/2", Stage::read, 0, ""},
    {"822/2/3", Stage::read, 0, ""},
    {"822/2/4", Stage::read, 0, ""},
    {"822/2/5", Stage::read, 0, ""},
    {"822/6/1", Stage::read, 0, ""},
    {"822/6/2", Stage::read, 0, ""},
    {"823/1/1", Stage::write, 0, ""},
    {"823/1/2", Stage::write, 0, ""},
    {"823/2/1", Stage::write, 0, ""},
    {"823/3/1", Stage::write, 0, ""},
    {"823/3/2", Stage::write, 0, ""},
    {"823/3/3", Stage::write, 0, ""},
    {"823/3/4", Stage::write, 0, ""},
    {"823/4/1", Stage::write, 0, ""},
    {"823/4/2", Stage::write, 0, ""},
    {"823/4/3", Stage::write, 0, ""},
    {"823/4/4", Stage::write, 0, ""},
    {"823/4/5", Stage::write, 0, ""},
    {"823/4/6", Stage::write, 0, ""},
};

const SiteOutcome *FindOutcome(const std::string &context)
{
    for (const SiteOutcome &outcome : siteOutcomes)
        if (context == outcome.context)
            return &outcome;
    return nullptr;
}

struct CallKind {
    PlatformCall call;
    const char *name;
};

const CallKind swept[] = {
    {PlatformCallAlloc, "alloc"},   {PlatformCallRealloc, "realloc"}, {PlatformCallLock, "lock"},
    {PlatformCallRead, "read"},     {PlatformCallWrite, "write"},     {PlatformCallSeek, "seek"},
    {PlatformCallPalette, "palette"}, {PlatformCallString, "string"},
};

// The messages ReportError serves without loading a string.
bool Preloaded(int messageId)
{
    return messageId == 7115 || messageId == 7116;
}

// ---- files of every layout ------------------------------------------------------------------
enum class Pixels { literals, pairs };

struct Layout {
    const char *name;
    BYTE version, bitsPerPlane, planes;
    WORD paletteInfo;
    INT width, height;
    Pixels pixels;
    bool endPalette;
};

// Every accepted row of the classification; two files long enough that the reader
// refills its 8 KB buffer with a byte carried over (literals) and without (pairs).
const Layout layouts[] = {
    {"black-white", 3, 1, 1, 1, 21, 3, Pixels::literals, false},
    {"rgb8-header-palette", 2, 1, 3, 1, 13, 3, Pixels::literals, false},
    {"rgb8-default-palette", 4, 1, 3, 1, 13, 3, Pixels::literals, false},
    {"indexed16-planes-header-palette", 5, 1, 4, 1, 19, 3, Pixels::literals, false},
    {"indexed16-planes-default-palette", 3, 1, 4, 1, 19, 3, Pixels::literals, false},
    {"indexed16-2bit", 5, 2, 1, 1, 11, 3, Pixels::literals, false},
    {"indexed16-4bit", 5, 4, 1, 1, 11, 3, Pixels::literals, false},
    {"gray256-refills-carrying", 5, 8, 1, 2, 200, 50, Pixels::literals, false},
    {"indexed256-end-palette", 5, 8, 1, 1, 9, 3, Pixels::literals, true},
    {"truecolor24-refills-plain", 5, 8, 3, 1, 100, 40, Pixels::pairs, false},
};

Bytes BuildFile(const Layout &layout)
{
    PcxHeader header;
    std::memset(&header, 0, sizeof header);
    header.manufacturer = 10;
    header.version = layout.version;
    header.encoding = 1;
    header.bitsPerPlane = layout.bitsPerPlane;
    header.xMax = (WORD)(layout.width - 1);
    header.yMax = (WORD)(layout.height - 1);
    header.hDpi = header.vDpi = 72;
    for (int i = 0; i < 48; ++i)
        header.headerPalette[i] = (BYTE)(7 * i);
    header.planes = layout.planes;
    WORD bytesPerLine = (WORD)(((layout.width * layout.bitsPerPlane + 7) / 8 + 1) / 2 * 2);
    header.bytesPerLine = bytesPerLine;
    header.paletteInfo = layout.paletteInfo;

    Bytes file(reinterpret_cast<const BYTE *>(&header), reinterpret_cast<const BYTE *>(&header) + 128);
    unsigned seed = 12345;
    for (INT y = 0; y < layout.height; ++y) {
        for (int plane = 0; plane < layout.planes; ++plane) {
            Bytes line(bytesPerLine);
            for (size_t i = 0; i < line.size(); ++i) {
                seed = seed * 1103515245u + 12345u;
                if (layout.pixels == Pixels::literals)  // below 0xC0, no two alike in a row
                    line[i] = (BYTE)((i > 0 ? line[i - 1] + 1 + (seed >> 16) % 90 : seed >> 16) % 0xC0);
                else if (i % 2 == 0)  // equal pairs, each unlike the pair before it
                    line[i] = (BYTE)((i > 0 ? line[i - 1] + 1 + (seed >> 16) % 200 : seed >> 16) % 256);
                else
                    line[i] = line[i - 1];
            }
            // The first data byte is the end palette's marker: a seek to the palette that went
            // unnoticed would find one here and read the entries from the pixels.
            if (layout.endPalette && y == 0 && plane == 0)
                line[0] = endPaletteMarker;
            // Each plane-line encoded on its own: literals where they can be, runs of two
            // where the pixel data comes in equal pairs.
            const Bytes tokens = testsupport::Rle(line);
            file.insert(file.end(), tokens.begin(), tokens.end());
        }
    }
    if (layout.endPalette) {
        file.push_back(0x0C);
        for (int i = 0; i < 768; ++i)
            file.push_back((BYTE)(255 - i % 256));
    }
    return file;
}

// ---- one identification and read ---------------------------------------------------------------
struct ReadRun {
    INT_PTR identified = 0;
    bool readCalled = false;
    INT readResult = 0;
    DWORD paletteAfter = 0;
    unsigned paletteChecksum = 0;  // of the entries, when the palette is kept
    unsigned checksum = 0;
    INT lines = 0;
    std::vector<HostReport> reports;
};

struct ReadHost {
    INT bitsPerPixel;
    INT lines = 0;
    unsigned checksum = 0;
};

INT WINAPI TouchLine(DWORD_PTR hostArg, DWORD, INT, INT width, INT, LPVOID *lines, DWORD, INT, INT)
{
    ReadHost &host = *reinterpret_cast<ReadHost *>(hostArg);
    const BYTE *line = static_cast<const BYTE *>(lines[0]);
    for (INT i = 0; i < (host.bitsPerPixel * width + 7) / 8; ++i)
        host.checksum = host.checksum * 31 + line[i];
    ++host.lines;
    return 1;
}

// The module's calls only run while the fault is armed; the test's own calls come after.
// shortRead: what a failing read brings (-1: nothing, it fails).
ReadRun IdentifyAndRead(const Bytes &content, PlatformCall call, long nth, bool failString,
                        long shortRead = -1)
{
    ReadRun run;
    ReportRecorder recorder;
    HFILE file = PlatformOpenMemoryFile(content.data(), content.size());
    PlatformResetFaults();
    PlatformFailNth(call, nth);
    PlatformSetShortRead(shortRead);
    if (failString)
        PlatformFailNth(PlatformCallString, 1);

    // The bits per pixel come from the classification, known before the read.
    const PcxHeader &header = *reinterpret_cast<const PcxHeader *>(content.data());
    ReadHost host{header.bitsPerPlane == 1 && header.planes == 1 ? 1
                  : header.planes == 3 && header.bitsPerPlane == 8 ? 24 : 8};
    run.identified = qfPcxGetFileData(file, 0, 0, 0);
    if (run.identified != 0 && run.identified != -1) {
        run.readCalled = true;
        run.readResult = qfPcxFileRead(file, 0, (HGLOBAL)run.identified,
                                       reinterpret_cast<DWORD_PTR>(&host), &TouchLine, 0);
    }
    PlatformResetFaults();

    if (run.readCalled) {
        HGLOBAL handle = (HGLOBAL)run.identified;
        FileData *fileData = static_cast<FileData *>(GlobalLock(handle));
        run.paletteAfter = fileData->palette;
        if (fileData->palette) {
            PALETTEENTRY entries[256] = {};
            UINT count = GetPaletteEntries(fileData->palette, 0, 256, entries);
            for (UINT i = 0; i < count; ++i)
                run.paletteChecksum = run.paletteChecksum * 31 + entries[i].peRed * 65536u +
                                      entries[i].peGreen * 256u + entries[i].peBlue;
            DeleteObject(fileData->palette);
        }
        GlobalUnlock(handle);
        GlobalFree(handle);
    }
    PlatformCloseMemoryFile(file);
    run.checksum = host.checksum;
    run.lines = host.lines;
    run.reports = recorder.reports;
    return run;
}

// The reports expected when the first string load fails as well: the first report
// that loads its text becomes 820/5/1.
std::string WithStringFailure(const std::vector<HostReport> &reports)
{
    std::string all;
    bool replaced = false;
    for (const HostReport &report : reports) {
        std::string context = report.context();
        if (!replaced && !Preloaded(report.messageId)) {
            context = "820/5/1";
            replaced = true;
        }
        all += (all.empty() ? "" : " ") + context;
    }
    return all;
}

// Checks the reports of a failed run against the outcome table; the outcome, or null.
// Empty reports (a fault that went unnoticed) are the caller's to judge.
const SiteOutcome *CheckReports(const std::vector<HostReport> &reports, Stage expectedArea)
{
    if (reports.empty())
        return nullptr;
    const SiteOutcome *outcome = FindOutcome(reports[0].context());
    if (!outcome) {
        ADD_FAILURE() << "unexpected report " << ReportContexts(reports);
        return nullptr;
    }
    std::string expected = std::string(outcome->context) +
                           (*outcome->follower ? std::string(" ") + outcome->follower : "");
    EXPECT_EQ(ReportContexts(reports), expected) << "the report must appear exactly once";
    if (expectedArea == Stage::write) {
        EXPECT_EQ(outcome->stage, Stage::write) << "a write reported " << outcome->context;
    } else {
        EXPECT_NE(outcome->stage, Stage::write) << "a read reported " << outcome->context;
    }
    return outcome;
}

// hostBlockUnreachable: the fault was the lock of the host's FileData block itself, so
// the read cannot take the palette away; it stays the host's, like the block.
void CheckFailedRead(const ReadRun &run, const SiteOutcome &outcome, bool hostBlockUnreachable)
{
    if (outcome.stage == Stage::identify) {
        EXPECT_EQ(run.identified, outcome.result) << "qfPcxGetFileData";
        EXPECT_FALSE(run.readCalled);
    } else {
        ASSERT_TRUE(run.readCalled) << "identification failed with a read report";
        EXPECT_EQ(run.readResult, outcome.result) << "qfPcxFileRead";
        if (!hostBlockUnreachable) {
            EXPECT_EQ(run.paletteAfter, 0u) << "palette kept after a failed read";
        }
    }
}

// A fault that nothing reports must have changed nothing: the same lines, the same result.
void CheckUnnoticedRead(const ReadRun &run, const ReadRun &clean)
{
    EXPECT_TRUE(run.readCalled) << "identification failed without a report";
    EXPECT_EQ(run.readResult, clean.readResult) << "qfPcxFileRead";
    EXPECT_EQ(run.lines, clean.lines) << "lines delivered";
    EXPECT_EQ(run.checksum, clean.checksum) << "the fault went unreported and changed the pixels";
    EXPECT_EQ(run.paletteChecksum, clean.paletteChecksum)
        << "the fault went unreported and changed the palette";
}

using Sites = std::set<std::string>;

// Every context of reports into seen.
void Record(const std::vector<HostReport> &reports, Sites &seen)
{
    for (const HostReport &report : reports)
        seen.insert(report.context());
}

// The module's calls of each kind in a clean identification and read, and the locks of the
// identification alone.
void CountReadCalls(const Bytes &content, long made[PlatformCallCount_], long *identifyLocks)
{
    HFILE file = PlatformOpenMemoryFile(content.data(), content.size());
    PlatformResetFaults();
    INT_PTR handle = qfPcxGetFileData(file, 0, 0, 0);
    *identifyLocks = PlatformCallsMade(PlatformCallLock);
    ReadHost host{8};
    qfPcxFileRead(file, 0, (HGLOBAL)handle, reinterpret_cast<DWORD_PTR>(&host), &TouchLine, 0);
    for (const CallKind &kind : swept)
        made[kind.call] = PlatformCallsMade(kind.call);
    PlatformResetFaults();
    FileData *fileData = static_cast<FileData *>(GlobalLock((HGLOBAL)handle));
    if (fileData->palette)
        DeleteObject(fileData->palette);
    GlobalUnlock((HGLOBAL)handle);
    GlobalFree((HGLOBAL)handle);
    PlatformCloseMemoryFile(file);
}

// Every platform call of one identification and read fails in turn.
void SweepRead(const Layout &layout, Sites &seen)
{
    FaultScope faults;
    const Bytes content = BuildFile(layout);
    ReadRun clean;
    long made[PlatformCallCount_] = {};
    long identifyLocks = 0;  // the next lock is qfPcxFileRead's of the host's block
    {
        NothingLeftBehind nothing;
        clean = IdentifyAndRead(content, PlatformCallAlloc, 0, false);
        ASSERT_EQ(ReportContexts(clean.reports), "");
        ASSERT_TRUE(clean.readCalled);
        ASSERT_GT(clean.readResult, 0);
        ASSERT_EQ(clean.lines, layout.height);
    }
    // Count the module's calls of each kind in a clean run.
    CountReadCalls(content, made, &identifyLocks);
    EXPECT_GT(made[PlatformCallAlloc], 0);
    EXPECT_GT(made[PlatformCallRead], 0);

    for (const CallKind &kind : swept) {
        for (long nth = 1; nth <= made[kind.call]; ++nth) {
            SCOPED_TRACE(std::string(layout.name) + ": " + kind.name + " call " +
                         std::to_string(nth) + " of " + std::to_string(made[kind.call]) + " fails");
            ReadRun run;
            {
                NothingLeftBehind nothing;
                run = IdentifyAndRead(content, kind.call, nth, false);
            }
            Record(run.reports, seen);
            if (run.reports.empty()) {
                CheckUnnoticedRead(run, clean);
                continue;
            }
            const SiteOutcome *outcome = CheckReports(run.reports, Stage::read);
            if (!outcome)
                continue;
            CheckFailedRead(run, *outcome, kind.call == PlatformCallLock && nth == identifyLocks + 1);

            // The same fault while the message's text cannot be loaded.
            std::string expected = WithStringFailure(run.reports);
            ReadRun unloaded;
            {
                NothingLeftBehind nothing;
                unloaded = IdentifyAndRead(content, kind.call, nth, true);
            }
            Record(unloaded.reports, seen);
            EXPECT_EQ(ReportContexts(unloaded.reports), expected) << "with the message unloadable";
            if (!run.readCalled) {
                EXPECT_EQ(unloaded.identified, run.identified);
            } else {
                EXPECT_EQ(unloaded.readResult, run.readResult);
            }
        }
    }
}

class ReadFaultSweep : public ::testing::TestWithParam<Layout> {};

TEST_P(ReadFaultSweep, EveryCallFailsInTurn)
{
    Sites seen;
    SweepRead(GetParam(), seen);
}

// Every read in turn brings one byte, or none: either the failure of that step, reported as
// a failed read is, or (where the data still comes in, by more refills) the same lines.
TEST_P(ReadFaultSweep, ShortReadsFailOrChangeNothing)
{
    FaultScope faults;
    const Bytes content = BuildFile(GetParam());
    const ReadRun clean = IdentifyAndRead(content, PlatformCallAlloc, 0, false);
    long made[PlatformCallCount_] = {};
    long identifyLocks = 0;
    CountReadCalls(content, made, &identifyLocks);
    const long reads = made[PlatformCallRead];
    for (long shortRead : {0L, 1L}) {
        for (long nth = 1; nth <= reads; ++nth) {
            SCOPED_TRACE(std::string(GetParam().name) + ": read " + std::to_string(nth) +
                         " brings " + std::to_string(shortRead) + " bytes");
            ReadRun run;
            {
                NothingLeftBehind nothing;
                run = IdentifyAndRead(content, PlatformCallRead, nth, false, shortRead);
            }
            if (run.reports.empty()) {
                CheckUnnoticedRead(run, clean);
                continue;
            }
            if (const SiteOutcome *outcome = CheckReports(run.reports, Stage::read))
                CheckFailedRead(run, *outcome, false);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, ReadFaultSweep, ::testing::ValuesIn(layouts),
                         [](const ::testing::TestParamInfo<Layout> &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (c == '-')
                                     c = '_';
                             return name;
                         });

// "" when equal, else where the two first differ.
std::string FirstDifference(const Bytes &a, const Bytes &b)
{
    if (a == b)
        return "";
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i);
}

// FileData of two runs, but for the palette handle, which each run creates anew.
Bytes WithoutPalette(Bytes fileData)
{
    if (fileData.size() >= offsetof(FileData, palette) + 4)
        std::memset(fileData.data() + offsetof(FileData, palette), 0, 4);
    return fileData;
}

// ---- one write -------------------------------------------------------------------------------------
struct WriteCase {
    const char *name;
    INT dataType;
    bool withPalette;
};

const WriteCase writeCases[] = {
    {"truecolor24", TrueColor24, false}, {"hicolor16", HiColor16, false},
    {"indexed256", Indexed256, true},    {"indexed256_grey_ramp", Indexed256, false},
    {"gray256", Gray256, false},         {"indexed16", Indexed16, true},
    {"indexed16_no_palette", Indexed16, false}, {"black_white", BlackWhite, false},
};

constexpr INT writeWidth = 21;
constexpr INT writeHeight = 3;

struct WriteHost {
    INT dataType;
    BYTE line[4 * 64];
    void *slot;
};

INT_PTR WINAPI SupplyLine(DWORD_PTR hostArg, DWORD, INT lineIndex, INT, INT, DWORD, INT, INT)
{
    WriteHost &host = *reinterpret_cast<WriteHost *>(hostArg);
    for (size_t i = 0; i < sizeof host.line; ++i)
        host.line[i] = (BYTE)(lineIndex * 37 + i * 11);
    host.slot = host.line;
    return reinterpret_cast<INT_PTR>(&host.slot);
}

struct WriteRun {
    INT result = 0;
    Bytes fileDataAfter;
    Bytes written;
    std::vector<HostReport> reports;
};

struct WriteSetup {
    HGLOBAL fileData;
    HPALETTE palette;
    Bytes fileDataBefore;
};

WriteSetup PrepareWrite(const WriteCase &write)
{
    WriteSetup setup{};
    if (write.withPalette) {
        BYTE storage[sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)] = {};
        LOGPALETTE *logical = reinterpret_cast<LOGPALETTE *>(storage);
        logical->palVersion = 0x300;
        logical->palNumEntries = 256;
        for (int i = 0; i < 256; ++i)
            logical->palPalEntry[i] = {(BYTE)i, (BYTE)(100 + i), (BYTE)(200 + i), 0};
        setup.palette = CreatePalette(logical);
    }
    setup.fileData = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FileData));
    BYTE *bytes = static_cast<BYTE *>(GlobalLock(setup.fileData));
    for (size_t i = 0; i < sizeof(FileData); ++i)
        bytes[i] = (BYTE)(0x5A ^ i);
    FileData *fileData = reinterpret_cast<FileData *>(bytes);
    fileData->width = writeWidth;
    fileData->height = writeHeight;
    fileData->xResolution = fileData->yResolution = 720000;
    fileData->dataType = write.dataType;
    fileData->palette = setup.palette;
    setup.fileDataBefore.assign(bytes, bytes + sizeof(FileData));
    GlobalUnlock(setup.fileData);
    return setup;
}

// shortWrite: what a failing write stores (-1: nothing, it reports an error).
WriteRun Write(const WriteCase &write, PlatformCall call, long nth, bool failString, long made[],
               long shortWrite = -1)
{
    WriteRun run;
    WriteSetup setup = PrepareWrite(write);
    HFILE file = PlatformOpenMemoryFile(nullptr, 0);
    WriteHost host{write.dataType, {}, nullptr};
    {
        ReportRecorder recorder;
        PlatformResetFaults();
        PlatformFailNth(call, nth);
        PlatformSetShortWrite(shortWrite);
        if (failString)
            PlatformFailNth(PlatformCallString, 1);
        run.result = qfPcxFileWrite(file, setup.fileData, reinterpret_cast<DWORD_PTR>(&host), &SupplyLine);
        if (made)
            for (const CallKind &kind : swept)
                made[kind.call] = PlatformCallsMade(kind.call);
        PlatformResetFaults();
        run.reports = recorder.reports;
    }
    const BYTE *bytes = static_cast<const BYTE *>(GlobalLock(setup.fileData));
    run.fileDataAfter.assign(bytes, bytes + GlobalSize(setup.fileData));
    GlobalUnlock(setup.fileData);
    const BYTE *written = static_cast<const BYTE *>(PlatformMemoryFileData(file));
    run.written.assign(written, written + PlatformMemoryFileSize(file));
    PlatformCloseMemoryFile(file);
    GlobalFree(setup.fileData);
    if (setup.palette)
        DeleteObject(setup.palette);
    EXPECT_EQ(setup.fileDataBefore.size(), sizeof(FileData));
    if (run.result != 1) {
        EXPECT_EQ(FirstDifference(run.fileDataAfter, setup.fileDataBefore), "")
            << "FileData changed by a failed write";
    }
    return run;
}

// Every platform call of one write fails in turn.
void SweepWrite(const WriteCase &write, Sites &seen)
{
    FaultScope faults;
    long made[PlatformCallCount_] = {};
    WriteRun clean;
    {
        NothingLeftBehind nothing;
        clean = Write(write, PlatformCallAlloc, 0, false, made);
    }
    ASSERT_EQ(ReportContexts(clean.reports), "");
    ASSERT_EQ(clean.result, 1);
    EXPECT_GT(made[PlatformCallWrite], 0);

    for (const CallKind &kind : swept) {
        for (long nth = 1; nth <= made[kind.call]; ++nth) {
            SCOPED_TRACE(std::string(write.name) + ": " + kind.name + " call " +
                         std::to_string(nth) + " of " + std::to_string(made[kind.call]) + " fails");
            WriteRun run;
            {
                NothingLeftBehind nothing;
                run = Write(write, kind.call, nth, false, nullptr);
            }
            Record(run.reports, seen);
            if (run.reports.empty()) {  // unnoticed: then it must have changed nothing
                EXPECT_EQ(run.result, clean.result) << "qfPcxFileWrite";
                EXPECT_EQ(FirstDifference(run.written, clean.written), "")
                    << "the fault went unreported and changed the file";
                EXPECT_EQ(FirstDifference(WithoutPalette(run.fileDataAfter),
                                          WithoutPalette(clean.fileDataAfter)), "")
                    << "FileData";
                continue;
            }
            const SiteOutcome *outcome = CheckReports(run.reports, Stage::write);
            if (!outcome)
                continue;
            EXPECT_EQ(run.result, outcome->result) << "qfPcxFileWrite";

            std::string expected = WithStringFailure(run.reports);
            WriteRun unloaded;
            {
                NothingLeftBehind nothing;
                unloaded = Write(write, kind.call, nth, true, nullptr);
            }
            Record(unloaded.reports, seen);
            EXPECT_EQ(ReportContexts(unloaded.reports), expected) << "with the message unloadable";
            EXPECT_EQ(unloaded.result, run.result);
        }
    }
}

class WriteFaultSweep : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteFaultSweep, EveryCallFailsInTurn)
{
    Sites seen;
    SweepWrite(GetParam(), seen);
}

INSTANTIATE_TEST_SUITE_P(EveryDataType, WriteFaultSweep, ::testing::ValuesIn(writeCases),
                         [](const ::testing::TestParamInfo<WriteCase> &info) {
                             return std::string(info.param.name);
                         });

// A write whose every transfer stores only part of what it is given: the same reports,
// results and untouched FileData as a failed one.
TEST(WriteFaultSweep, ShortWritesFailLikeFailedOnes)
{
    FaultScope faults;
    for (const WriteCase &write : writeCases) {
        long made[PlatformCallCount_] = {};
        Write(write, PlatformCallAlloc, 0, false, made);
        for (long nth = 1; nth <= made[PlatformCallWrite]; ++nth) {
            SCOPED_TRACE(std::string(write.name) + ": write " + std::to_string(nth) + " stores 1 byte");
            WriteRun run;
            {
                NothingLeftBehind nothing;
                run = Write(write, PlatformCallWrite, nth, false, nullptr, 1);
            }
            EXPECT_FALSE(run.reports.empty()) << "a short write went unreported";
            const SiteOutcome *outcome = CheckReports(run.reports, Stage::write);
            if (outcome) {
                EXPECT_EQ(run.result, outcome->result);
            }
        }
    }
}

// ---- every failure site is reached ---------------------------------------------------------
// The read and write sweeps reach every site a failing platform call can reach. The runs
// below reach the rest the same way: the format block and the properties dialog swept call
// by call, and the input the module turns down. Together they must report every site of
// module/errors.inc, so that no site is left without a run that shows it.

// Every platform call of one run fails in turn; the reports into seen.
void SweepCalls(const std::function<void()> &run, Sites &seen)
{
    FaultScope faults;
    long made[PlatformCallCount_] = {};
    PlatformResetFaults();
    run();
    for (int call = 0; call < PlatformCallCount_; ++call)
        made[call] = PlatformCallsMade((PlatformCall)call);
    for (int call = 0; call < PlatformCallCount_; ++call) {
        for (long nth = 1; nth <= made[call]; ++nth) {
            NothingLeftBehind nothing;
            ReportRecorder recorder;
            PlatformResetFaults();
            PlatformFailNth((PlatformCall)call, nth);
            run();
            PlatformResetFaults();
            Record(recorder.reports, seen);
        }
    }
}

// One run without faults; its reports into seen.
void RunOnce(const std::function<void()> &run, Sites &seen)
{
    NothingLeftBehind nothing;
    ReportRecorder recorder;
    run();
    Record(recorder.reports, seen);
}

void IdentifyAndReadOnce(const Bytes &content, Sites &seen)
{
    NothingLeftBehind nothing;
    Record(IdentifyAndRead(content, PlatformCallAlloc, 0, false).reports, seen);
}

void WriteOnce(INT dataType, INT height, Sites &seen)
{
    RunOnce(
        [&] {
            WriteSetup setup = PrepareWrite({"", dataType, false});
            FileData *fileData = static_cast<FileData *>(GlobalLock(setup.fileData));
            fileData->height = height;
            GlobalUnlock(setup.fileData);
            HFILE file = PlatformOpenMemoryFile(nullptr, 0);
            WriteHost host{dataType, {}, nullptr};
            qfPcxFileWrite(file, setup.fileData, reinterpret_cast<DWORD_PTR>(&host), &SupplyLine);
            PlatformCloseMemoryFile(file);
            GlobalFree(setup.fileData);
        },
        seen);
}

HGLOBAL DialogFileData()
{
    HGLOBAL handle = GlobalAlloc(GHND, sizeof(FileData));
    FileData *fileData = static_cast<FileData *>(GlobalLock(handle));
    lstrcpyA(fileData->fileName, "C:\\IMAGES\\PLAGE.PCX");
    fileData->readable = 1;
    fileData->bitsPerPixel = 8;
    fileData->width = 640;
    fileData->height = 480;
    fileData->layout.pcxType = Indexed256;
    GlobalUnlock(handle);
    return handle;
}

TEST(FaultSweep, EveryErrorSiteIsReachedBySomeRun)
{
    Sites seen;
    for (const Layout &layout : layouts)
        SweepRead(layout, seen);
    for (const WriteCase &write : writeCases)
        SweepWrite(write, seen);

    SweepCalls([] {
        if (HGLOBAL info = qfPcxGetFormatInfo())
            GlobalFree(info);
    }, seen);
    HGLOBAL shown = DialogFileData();
    SweepCalls([shown] { ShowScripted(shown, 1, 1, [](HWND dialog) { PressButton(dialog, IDOK); }); },
               seen);
    GlobalFree(shown);

    // Input the module turns down, each at its own site.
    const Bytes good = BuildFile(layouts[0]);
    Bytes wrongMaker = good, refused = good, unknown = good, noWidth = good, shortLines = good;
    wrongMaker[0] = 5;
    refused[3] = 3;                     // 3 bits per plane
    unknown[1] = 1;                     // version 1
    noWidth[4] = 5, noWidth[8] = 4;     // xMin 5, xMax 4: width 0
    shortLines[66] = 1, shortLines[67] = 0;  // 21 pixels in one byte
    for (const Bytes &content : {Bytes(good.begin(), good.begin() + 100), wrongMaker, refused,
                                 unknown, noWidth, shortLines})
        IdentifyAndReadOnce(content, seen);
    WriteOnce(Rgb8, writeHeight, seen);  // a type no layout is written for
    WriteOnce(Indexed256, 0, seen);      // no lines
    // A palette of no entries, which no classification asks for: internal callers only.
    RunOnce([] {
        PcxLayout layout{5, 2, palettePosHeader, pcxDataOffset, 0, 1, Indexed16, 4};
        ReadPalette(HFILE_ERROR, &layout);
    }, seen);
    // The dialog table: full, and asked for what it does not hold.
    RunOnce([] {
        std::vector<LPVOID> held;
        for (int i = 0; i <= dialogParamSlots; ++i)
            held.push_back(RegisterDialogParams(sizeof(DialogParams)));
        for (LPVOID block : held)
            if (block)
                ReleaseDialogParams(block);
        int local = 0;
        ReleaseDialogParams(&local);
        FindDialogParams(0x7777, 0);
    }, seen);

    for (int site = 0; site < errorSiteCount; ++site) {
        const ErrorContext &context = ErrorSiteContext((ErrorSite)site);
        const std::string text = std::to_string(context.areaCode) + "/" +
                                 std::to_string(context.routineCode) + "/" +
                                 std::to_string(context.siteCode);
        EXPECT_EQ(seen.count(text), 1u) << text << " is reached by no run";
    }
}

}  // namespace
#endif
