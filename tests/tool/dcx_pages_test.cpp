// A DCX file's pages handed to the module as files of their own, in memory and as
// temporary copies: the module sees one page from its start to its end, so its seeks
// to the lines and its palette at the end of the page work as for a PCX file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "loaded_module.h"
#include "tools/q32pcx/formats/pcx/dcx.h"
#include "tools/q32pcx/formats/pcx/dcx_output.h"

#ifndef _WIN32
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "support/platform_state.h"
#endif

namespace {

std::string Fixture(const char *name)
{
    return std::string(Q32_FIXTURE_ROOT) + "/read/" + name;
}

// A DCX file of the given pages, in order, as the tool writes them.
std::string DcxOf(const std::string &name, const std::vector<std::vector<uint8_t>> &pages)
{
    // The table comes first in the file and is built from the sizes alone, so they are collected
    // before a byte of any page is added.
    std::vector<uint64_t> sizes;
    for (const std::vector<uint8_t> &page : pages)
        sizes.push_back(page.size());
    std::vector<uint8_t> bytes;
    FileFailure failure;
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that returns a string.
    EXPECT_TRUE(BuildDcxTable(sizes, &bytes, &failure)) << failure.message;
    for (const std::vector<uint8_t> &page : pages)
        bytes.insert(bytes.end(), page.begin(), page.end());
    std::string path = TemporaryPath(name);
    WriteBytes(path, bytes);
    return path;
}

// The parser gets no more than the table's bytes, fewer when the file is shorter, and the length
// of the whole file beside them. That length is what gives the last page its end.
DcxTable TableOf(const std::string &path)
{
    std::vector<uint8_t> bytes = ReadBytes(path);
    return ParseDcxTable(bytes.data(), bytes.size() < dcxTableBytes ? bytes.size() : dcxTableBytes,
                         bytes.size());
}

// Reads from the current position in pieces of up to 1000 bytes and leaves the file at its end. A
// read error ends the loop just as the end does, so it shows up in the caller's comparison as
// missing bytes.
std::vector<uint8_t> Contents(HFILE file)
{
    std::vector<uint8_t> bytes;
    BYTE buffer[1000];
    UINT got;
    while ((got = _lread(file, buffer, sizeof buffer)) != 0 && got != (UINT)-1)
        bytes.insert(bytes.end(), buffer, buffer + got);
    return bytes;
}

// What the module makes of an open file: the block, the palette and every line.
struct Seen {
    // When the module refuses the file, the fields below keep these defaults: no palette, no lines
    // and a result of 0.
    bool accepted = false;
    FileData block{};
    std::vector<PALETTEENTRY> palette;
    INT readResult = 0;
    std::vector<std::vector<uint8_t>> lines;
};

// The file is handed over for good: callers do not close it afterwards. What the comparison needs
// is copied into Seen before HostReleaseImage gives the image back, so two results can be compared
// after both images are gone.
Seen Identify(HFILE file, const char *shownPath)
{
    Seen seen;
    HostTakeReports();
    HostImage image;
    std::string error;
    seen.accepted = HostIdentifyOpenFile(Module(), file, shownPath, &image, &error);
    if (!seen.accepted)
        return seen;
    HostCopyFileData(image.fileData, &seen.block);
    seen.palette = HostPaletteEntries(seen.block.palette);
    // The bytes that hold pixels, rounded up: 13 pixels of 1 bit give (13 + 7) / 8 = 2, and 13
    // pixels of 24 bits give (312 + 7) / 8 = 39. Whatever padding a line has behind them stays out
    // of the comparison.
    size_t bytes = ((size_t)seen.block.bitsPerPixel * seen.block.width + 7) / 8;
    seen.readResult = HostReadLines(Module(), image, [&](INT, const BYTE *line, INT, DWORD) {
        seen.lines.emplace_back(line, line + bytes);
        return 1;
    });
    HostReleaseImage(&image);
    return seen;
}

// Both palettes come from the module's own code, flags included.
bool SamePalette(const std::vector<PALETTEENTRY> &a, const std::vector<PALETTEENTRY> &b)
{
    // The sizes are compared first so that memcmp stays within both arrays. Two empty palettes
    // count as equal without calling it, because data() may be null then.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

TEST(DcxPages, APartIsAFileOfItsOwnInMemoryAndOnDisk)
{
    std::vector<uint8_t> bytes = PatternBytes(200000, 18);
    std::string path = TemporaryPath("pattern.bin");
    WriteBytes(path, bytes);
    // The limit picks the kind of copy: 1 << 20 is more than the 150000 bytes of the part, so it
    // is held in memory; 0 admits nothing and forces a temporary file. Both must behave alike.
    for (uint64_t memoryLimit : {(uint64_t)1 << 20, (uint64_t)0}) {
        SCOPED_TRACE(memoryLimit ? "in memory" : "temporary copy");
        std::string error;
        HFILE part = HostOpenFilePart(path.c_str(), 1234, 150000, memoryLimit, &error);
        ASSERT_NE(part, HFILE_ERROR) << error;
#ifndef _WIN32
        EXPECT_EQ(HostIsMemoryFile(part), memoryLimit != 0);
#endif
        // The part runs from 1234 up to, but not including, 1234 + 150000 = 151234. The source has
        // another 48766 bytes behind it, which must not show through, neither in this read nor in
        // the size found by the seek below.
        EXPECT_EQ(Contents(part), std::vector<uint8_t>(bytes.begin() + 1234, bytes.begin() + 151234));
        EXPECT_EQ(_llseek(part, 0, FILE_END), 150000) << "the part ends where it ends";
        EXPECT_EQ(_llseek(part, 5, FILE_BEGIN), 5);
        BYTE first;
        EXPECT_EQ(_lread(part, &first, 1), 1u);
        // Position 5 of the part is byte 1234 + 5 = 1239 of the source.
        EXPECT_EQ(first, bytes[1239]) << "positions count from the part's start";
        HostCloseFile(part);
#ifndef _WIN32
        EXPECT_FALSE(HostIsMemoryFile(part)) << "closed";
#endif
    }
}

TEST(DcxPages, APartThatCannotBeMadeSaysWhy)
{
    std::vector<uint8_t> bytes = PatternBytes(1000, 7);
    std::string path = TemporaryPath("short.bin");
    WriteBytes(path, bytes);
    // The source has 1000 bytes. The first case would end at 900 + 200 = 1100. The third would end
    // at 0x80000010, above 0x7FFFFFFF; it also lies past the end of this short file, so the
    // message expected for it requires the 2 GB limit to be checked before the length.
    struct Case {
        const char *name, *path;
        uint64_t offset, size;
        const char *error;
    } cases[] = {
        {"past the end", path.c_str(), 900, 200, "the file ends early"},
        {"empty", path.c_str(), 10, 0, "is empty"},
        {"beyond 2 GB", path.c_str(), 0x7FFFFFF0u, 0x20, "beyond 2 GB"},
        {"no file", "/nonexistent/q32pcx/page.dcx", 0, 10, "cannot open the file"},
    };
    for (const Case &c : cases) {
        for (uint64_t memoryLimit : {(uint64_t)1 << 20, (uint64_t)0}) {
            SCOPED_TRACE(std::string(c.name) + (memoryLimit ? " in memory" : " on disk"));
            std::string error;
            // The checks must not depend on where the copy would go, so each case expects the same
            // message under both limits. No handle comes back, hence nothing is closed here.
            EXPECT_EQ(HostOpenFilePart(c.path, c.offset, c.size, memoryLimit, &error), HFILE_ERROR);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(DcxPages, TheModuleReadsEachPageAsItReadsTheFileAlone)
{
    // Page 1 keeps its palette in its last 769 bytes, and a page follows it: the
    // module must find that palette at the page's end, not at the file's.
    const char *names[] = {"nb-256-17x5.pcx", "im-rgb-13x7.pcx", "nb-bw-13x7.pcx"};
    std::vector<std::vector<uint8_t>> pages;
    for (const char *name : names)
        pages.push_back(ReadBytes(Fixture(name)));
    std::string dcx = DcxOf("three.dcx", pages);
    DcxTable table = TableOf(dcx);
    ASSERT_TRUE(table.error.empty()) << table.error;
    ASSERT_EQ(table.pages.size(), 3u);
    for (uint64_t memoryLimit : {(uint64_t)1 << 20, (uint64_t)0}) {
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(names[i]) + (memoryLimit ? " in memory" : " on disk"));
            const DcxPage &page = table.pages[i];
            ASSERT_TRUE(page.ok()) << page.error;
            // A page's size is the distance to the next page or, for the last one, to the end of
            // the file. Nothing lies between the pages here, so the sizes equal those of the
            // fixtures.
            EXPECT_EQ(page.size(), pages[i].size());
            std::string error;
            HFILE part = HostOpenFilePart(dcx.c_str(), page.offset, page.size(), memoryLimit, &error);
            ASSERT_NE(part, HFILE_ERROR) << error;
            Seen fromPage = Identify(part, dcx.c_str());
            std::string alonePath = Fixture(names[i]);
            Seen alone = Identify(HostOpenRead(alonePath.c_str()), alonePath.c_str());
            ASSERT_TRUE(alone.accepted);
            ASSERT_TRUE(fromPage.accepted);
            // FileData is packed: its fields are copied out before they are compared.
            EXPECT_EQ((uint64_t)fromPage.block.fileSize, pages[i].size());
            EXPECT_EQ((int)fromPage.block.width, (int)alone.block.width);
            EXPECT_EQ((int)fromPage.block.height, (int)alone.block.height);
            EXPECT_EQ((int)fromPage.block.dataType, (int)alone.block.dataType);
            // The same position in both, although the page lies behind the table and perhaps other
            // pages in the DCX file: the module counts from the page's start.
            EXPECT_EQ((int)fromPage.block.layout.palettePos, (int)alone.block.layout.palettePos);
            EXPECT_TRUE(SamePalette(fromPage.palette, alone.palette));
            EXPECT_EQ(fromPage.readResult, alone.readResult);
            // Two reads that both gave nothing would also be equal; this makes sure that lines
            // were really compared.
            EXPECT_GT(alone.readResult, 0);
            EXPECT_EQ(fromPage.lines, alone.lines);
        }
    }
}

// The most a header lets the module read: its lines' planes run-length encoded at
// their worst, and the palette at the end; never beyond what 32-bit positions address.
TEST(DcxPages, AHeaderSaysHowFarItsImageCanReach)
{
    // The sum is 128 bytes of header, twice the raw bytes of the image, since a run-length pair
    // may stand for a single byte, and 769 bytes of palette. The first case gives 128 + 2 * 2 * 7
    // + 769 = 925. A height of 0 counts as 65536 lines. The last case comes to over 34 billion and
    // is cut to 0x7FFFFFFF. The ull factors keep the larger products in 64 bits.
    struct Case {
        const char *name;
        std::vector<uint8_t> header;
        uint64_t most;
    } cases[] = {
        {"1 bit, 13 x 7", PcxHeaderBytes(1, 1, 5, 13, 7, 2), 128 + 2 * 2 * 7 + 769},
        {"24 bit, 640 x 480", PcxHeaderBytes(8, 3, 5, 640, 480, 640), 128 + 2ull * 640 * 3 * 480 + 769},
        {"lines counted backwards", PcxHeaderBytes(8, 1, 5, 10, 0, 10), 128 + 2ull * 10 * 65536 + 769},
        {"beyond 2 GB", PcxHeaderBytes(8, 4, 5, 65535, 65535, 65535), 0x7FFFFFFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HostPcxBytesAtMost(c.header.data()), c.most) << c.name;
}

// A page as the module gets it from the file: natively read in place, on Windows a copy
// no longer than its header lets the image reach, however long the table makes it.
TEST(DcxPages, APageIsReadInPlaceAndNoFurtherThanItsImage)
{
    const char *names[] = {"nb-256-17x5.pcx", "nb-bw-13x7.pcx"};
    std::vector<std::vector<uint8_t>> pages;
    for (const char *name : names)
        pages.push_back(ReadBytes(Fixture(name)));
    // The padding makes the last page 300000 bytes longer than its image. The module must still
    // see the same picture as in the fixture.
    std::vector<uint8_t> padded = pages[1];
    padded.resize(padded.size() + 300000, 0x55);  // the table gives the last page the rest
    std::string dcx = DcxOf("in-place.dcx", {pages[0], padded});
    DcxTable table = TableOf(dcx);
    ASSERT_EQ(table.pages.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        const DcxPage &page = table.pages[i];
        std::string error;
        HFILE part = HostOpenPageInPlace(dcx.c_str(), page.offset, page.size(), &error);
        ASSERT_NE(part, HFILE_ERROR) << error;
#ifndef _WIN32
        EXPECT_TRUE(PlatformIsFileWindow(part)) << "a window, not a copy";
        // The window spans the whole page, padding included; it costs no copying, so there is no
        // reason to cut it at the image's reach.
        EXPECT_EQ((uint64_t)_llseek(part, 0, FILE_END), page.size());
#else
        // The header is enough for this figure, so the page without its padding serves as well.
        // The copy takes the smaller of the two lengths: a small page is not stretched to the most
        // its header would allow.
        uint64_t most = HostPcxBytesAtMost(pages[i].data());
        EXPECT_EQ((uint64_t)_llseek(part, 0, FILE_END), most < page.size() ? most : page.size());
#endif
        // Finding the size left the file at its end; the module gets it at its start.
        _llseek(part, 0, FILE_BEGIN);
        Seen fromPage = Identify(part, dcx.c_str());
        std::string alonePath = Fixture(names[i]);
        Seen alone = Identify(HostOpenRead(alonePath.c_str()), alonePath.c_str());
        ASSERT_TRUE(fromPage.accepted);
        EXPECT_EQ((int)fromPage.block.width, (int)alone.block.width);
        EXPECT_EQ((int)fromPage.block.height, (int)alone.block.height);
        EXPECT_TRUE(SamePalette(fromPage.palette, alone.palette));
        EXPECT_GT(alone.readResult, 0);
        EXPECT_EQ(fromPage.readResult, alone.readResult);
        EXPECT_EQ(fromPage.lines, alone.lines);
    }
    std::string error;
    EXPECT_EQ(HostOpenPageInPlace("/nonexistent/q32pcx/page.dcx", 0, 10, &error), HFILE_ERROR);
    EXPECT_NE(error.find("cannot open the file: "), std::string::npos) << error;
    // This file exists, so the refusal comes from the range: 0x7FFFFFF0 + 0x20 is 0x80000010.
    EXPECT_EQ(HostOpenPageInPlace(dcx.c_str(), 0x7FFFFFF0u, 0x20, &error), HFILE_ERROR);
    EXPECT_NE(error.find("beyond 2 GB"), std::string::npos) << error;
}

TEST(DcxPages, APageTheModuleRefusesIsClosedWithItsReports)
{
    // A PCX file starts with the byte 0x0A; a page of nothing but 0x55 is therefore no image,
    // though the table lists it like any other.
    std::vector<uint8_t> garbage(300, 0x55);
    std::string dcx = DcxOf("refused.dcx", {ReadBytes(Fixture("nb-bw-13x7.pcx")), garbage});
    DcxTable table = TableOf(dcx);
    ASSERT_EQ(table.pages.size(), 2u);
    std::string error;
    // The limit of 1 << 20 keeps the 300 bytes in memory, which lets the last check ask whether
    // the handle is still open.
    HFILE part = HostOpenFilePart(dcx.c_str(), table.pages[1].offset, table.pages[1].size(),
                                  1 << 20, &error);
    ASSERT_NE(part, HFILE_ERROR) << error;
    // Takes away what was reported earlier, so that the reports found after the refusal belong to
    // it.
    HostTakeReports();
    HostImage image;
    EXPECT_FALSE(HostIdentifyOpenFile(Module(), part, dcx.c_str(), &image, &error));
    EXPECT_FALSE(HostTakeReports().empty()) << "the module says why";
    // A refused image holds no file. The handle passed in is closed by then, so the test must not
    // close it again.
    EXPECT_EQ(image.file, HFILE_ERROR);
#ifndef _WIN32
    EXPECT_FALSE(HostIsMemoryFile(part)) << "the refused page's file is closed";
#endif
}

TEST(DcxPages, AFileTheModuleWroteIsAppendedWhole)
{
    for (bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "in memory" : "on disk");
        std::string error;
        HFILE scratch = HostCreateScratchFile(inMemory, &error);
        ASSERT_NE(scratch, HFILE_ERROR) << error;
        std::vector<uint8_t> bytes = PatternBytes(100000, 3);
        // This write leaves the scratch file at its end and nothing here rewinds it.
        // HostAppendFile has to start from the beginning by itself, or the output would hold just
        // "head".
        ASSERT_EQ(_lwrite(scratch, (LPCCH)bytes.data(), (UINT)bytes.size()), bytes.size());
        std::string path = TemporaryPath("appended.bin");
        HFILE out = HostCreateFile(path.c_str());
        ASSERT_NE(out, HFILE_ERROR);
        ASSERT_EQ(_lwrite(out, "head", 4), 4u);
        uint64_t size = 0;
        EXPECT_TRUE(HostAppendFile(scratch, out, &size, &error)) << error;
        // Counts what was appended and not the length of the output, which is 4 + 100000 bytes.
        EXPECT_EQ(size, bytes.size());
        HostCloseFile(out);
        HostCloseFile(scratch);
        std::vector<uint8_t> expected = {'h', 'e', 'a', 'd'};
        expected.insert(expected.end(), bytes.begin(), bytes.end());
        EXPECT_EQ(ReadBytes(path), expected);
    }
}

// The pages a DcxWriter was given, in a file of their own each, read back from the
// DCX file it wrote.
TEST(DcxPages, TheWriterPutsEachPageBehindTheTable)
{
    // Unlike sizes, so that a wrong offset cannot go unnoticed: a page of one byte between two
    // larger ones, the last longer than 16 bits can count.
    std::vector<std::vector<uint8_t>> pages = {PatternBytes(5000, 1), PatternBytes(1, 2),
                                               PatternBytes(70000, 3)};
    std::string path = TemporaryPath("written.dcx");
    HFILE out = HostCreateFile(path.c_str());
    ASSERT_NE(out, HFILE_ERROR);
    DcxWriter writer(out);
    FileFailure failure;
    // Begin, AddPage for each page, then Finish is the order the writer needs: Begin writes a
    // table to hold the place, and Finish goes back to write it again once the pages' sizes are
    // known.
    ASSERT_TRUE(writer.Begin(&failure)) << failure.message;
    for (const std::vector<uint8_t> &page : pages) {
        HFILE scratch = CreatePageScratchFile(100, 100, &failure);
        ASSERT_NE(scratch, HFILE_ERROR) << failure.message;
        ASSERT_EQ(_lwrite(scratch, (LPCCH)page.data(), (UINT)page.size()), page.size());
        EXPECT_TRUE(writer.AddPage(scratch, &failure)) << failure.message;
        // Closed before the next page is made, so AddPage must have copied the bytes by the time
        // it returns. The output stays the test's to close as well, after Finish.
        HostCloseFile(scratch);
    }
    EXPECT_TRUE(writer.Finish(&failure)) << failure.message;
    HostCloseFile(out);
    std::vector<uint8_t> bytes = ReadBytes(path);
    DcxTable table = TableOf(path);
    ASSERT_TRUE(table.error.empty()) << table.error;
    ASSERT_EQ(table.pages.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + (long)table.pages[i].offset,
                                       bytes.begin() + (long)table.pages[i].end),
                  pages[i]);
}

#ifndef _WIN32
// Native lane: each platform call of the writer fails in turn, and the writer says so.
TEST(DcxPages, AWriterWhoseCallsFailSaysSo)
{
    // Each row names the step that must fail when the nth call of one kind does. Seeks 1 and 2
    // belong to AddPage and the third to Finish; the second write is the page's 300 bytes, which
    // go out in one piece.
    struct Case {
        const char *step;
        PlatformCall call;
        long nth;
    } cases[] = {
        {"begin", PlatformCallWrite, 1}, {"page", PlatformCallWrite, 2},
        {"page", PlatformCallRead, 1},   {"page", PlatformCallSeek, 1},
        {"page", PlatformCallSeek, 2},   {"finish", PlatformCallSeek, 3},
        {"finish", PlatformCallWrite, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.call) + " " +
                     std::to_string(c.nth));
        // Inside the loop, so each case starts without a fault left over from the one before.
        FaultScope faults;
        std::string path = TemporaryPath("faulty.dcx");
        HFILE out = HostCreateFile(path.c_str());
        ASSERT_NE(out, HFILE_ERROR);
        FileFailure failure;
        HFILE scratch = CreatePageScratchFile(10, 10, &failure);
        ASSERT_NE(scratch, HFILE_ERROR) << failure.message;
        std::vector<uint8_t> page = PatternBytes(300, 9);
        ASSERT_EQ(_lwrite(scratch, (LPCCH)page.data(), (UINT)page.size()), page.size());
        // The writer's calls, in turn: writes to out (table, page, table), the page's
        // read, seeks (page end, page start, table).
        PlatformFailNth(c.call, c.nth);
        DcxWriter writer(out);
        // A step runs only when the one before it succeeded, so the first false flag names the
        // step that failed. If the fault passed unnoticed, the name would be "none", which matches
        // no case.
        bool begun = writer.Begin(&failure);
        bool added = begun && writer.AddPage(scratch, &failure);
        bool finished = added && writer.Finish(&failure);
        HostCloseFile(scratch);
        HostCloseFile(out);
        std::string failedStep = !begun ? "begin" : !added ? "page" : !finished ? "finish" : "none";
        EXPECT_EQ(failedStep, c.step);
        EXPECT_FALSE(failure.message.empty());
    }
}

// Skips names that start with a dot, "." and ".." among them. A folder that cannot be opened gives
// -1, which no check takes for empty. For /proc/self/fd the descriptor opened here is counted too,
// but in both calls alike, so comparing two counts still works.
int Entries(const std::string &folderPath)
{
    DIR *folder = opendir(folderPath.c_str());
    if (!folder)
        return -1;
    int entries = 0;
    while (dirent *entry = readdir(folder))
        entries += entry->d_name[0] != '.';
    closedir(folder);
    return entries;
}

// Native lane: the copy's platform calls fail one at a time; each failure is an
// error, and neither a memory file nor a temporary file stays behind.
TEST(DcxPages, AFailedCopyLeavesNothingBehind)
{
    // The part copied below is 140000 bytes, long enough to take more than one read and one write;
    // the cases that fail the second of each depend on that.
    std::vector<uint8_t> bytes = PatternBytes(150000, 5);
    std::string path = TemporaryPath("faults.bin");
    WriteBytes(path, bytes);
    // A temporary folder of the test's own, so that a single entry found at the end can come from
    // nothing but these copies. mkdir must succeed, which also means the folder starts out empty.
    std::string temporaries = TemporaryPath("tmp");
    ASSERT_EQ(mkdir(temporaries.c_str(), 0700), 0);
    setenv("TMPDIR", temporaries.c_str(), 1);
    // Taken once the setup is done and before the first copy, so any descriptor more at the end
    // was left open by a failed one.
    int descriptors = Entries("/proc/self/fd");
    struct Case {
        PlatformCall call;
        long nth;
        const char *error;
    } cases[] = {
        {PlatformCallSeek, 1, "cannot seek to the part"},
        {PlatformCallRead, 2, "cannot read the file"},
        {PlatformCallWrite, 2, "cannot write the copy"},
        {PlatformCallSeek, 2, "cannot seek"},
    };
    for (const Case &c : cases) {
        for (uint64_t memoryLimit : {(uint64_t)1 << 20, (uint64_t)0}) {
            SCOPED_TRACE(std::string(c.error) + (memoryLimit ? " in memory" : " on disk"));
            FaultScope faults;
            // Two empty memory files bracket the call. Handles are expected to be handed out in
            // rising order: if this one is N and the failed copy took N + 1, the later one is N +
            // 2, and the loop finds N + 1 and checks that it was closed. On the disk rounds the
            // range is simply empty.
            HFILE before = PlatformOpenMemoryFile(nullptr, 0);
            PlatformFailNth(c.call, c.nth);
            std::string error;
            EXPECT_EQ(HostOpenFilePart(path.c_str(), 10, 140000, memoryLimit, &error), HFILE_ERROR);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // Ends the plan before the second marker is opened, so a fault that has not struck
            // cannot disturb the checks.
            PlatformResetFaults();
            HFILE after = PlatformOpenMemoryFile(nullptr, 0);
            for (HFILE between = before + 1; between < after; ++between)
                EXPECT_FALSE(PlatformIsMemoryFile(between)) << "a memory file left open";
            PlatformCloseMemoryFile(before);
            PlatformCloseMemoryFile(after);
        }
    }
    // Looked at once, after four faults under both limits, so a leftover from any of the eight
    // rounds shows here.
    EXPECT_EQ(Entries(temporaries), 0) << "a temporary file left behind";
    EXPECT_EQ(Entries("/proc/self/fd"), descriptors) << "a file left open";
    unsetenv("TMPDIR");
}
#endif

}  // namespace
