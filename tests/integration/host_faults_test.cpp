// Native lane: the platform layer is shared by the host and the loaded module, so its
// fault injection reaches both. The host's own allocations fail cleanly, and a
// module that runs out of memory while identifying leaves nothing for the host.
#ifndef _WIN32
#include "loaded_module.h"
#include "support/platform_state.h"

namespace {

TEST(HostFaults, TheHostsOwnBlocksAndPalettesFailCleanly)
{
    FaultScope faults;
    NothingLeftBehind nothingLeft;
    // The count starts at 1, so this makes the next allocation fail.
    PlatformFailNth(PlatformCallAlloc, 1);
    EXPECT_EQ(HostNewFileData(4, 4, 0, 0, Indexed256, 0), (HGLOBAL)0);
    // Here the allocation succeeds and the lock after it fails, so returning null is only right if
    // the new block has been freed again.
    PlatformFailNth(PlatformCallLock, 1);
    EXPECT_EQ(HostNewFileData(4, 4, 0, 0, Indexed256, 0), (HGLOBAL)0);
    PlatformFailNth(PlatformCallPalette, 1);
    EXPECT_EQ(HostCreatePalette(std::vector<PALETTEENTRY>(16)), 0u);

    // Each injected fault strikes once; this allocation has to succeed again.
    HGLOBAL block = HostNewFileData(4, 4, 0, 0, Indexed256, 0);
    ASSERT_TRUE(block);
    FileData copy;
    PlatformFailNth(PlatformCallLock, 1);
    // A failed copy leaves the block with its owner, who still has to free it.
    EXPECT_FALSE(HostCopyFileData(block, &copy));
    HostFreeFileData(block);
}

TEST(HostFaults, AnIdentificationWithoutMemoryLeavesTheHostNothing)
{
    std::vector<uint8_t> bytes = PcxHeaderBytes(1, 4, 5, 8, 2, 2);
    // Two lines of four planes with 2 bytes each make 16 bytes. Zero has no run bits, so each byte
    // stands for itself and the image is complete.
    bytes.insert(bytes.end(), 16, 0x00);
    std::string path = TemporaryPath("faults-16.pcx");
    WriteBytes(path, bytes);
    // Both failures refuse the file, but with different results: lack of memory gives -1, a failed
    // read gives 0.
    struct Case {
        PlatformCall call;
        INT_PTR result;
        const char *contexts;
    } cases[] = {
        {PlatformCallAlloc, -1, "821/1/3"},
        {PlatformCallRead, 0, "821/1/1"},
    };
    for (const Case &fault : cases) {
        SCOPED_TRACE(fault.contexts);
        FaultScope faults;
        NothingLeftBehind nothingLeft;
        // Set before IdentifiedFile is constructed, because its constructor already runs the
        // identification.
        PlatformFailNth(fault.call, 1);
        IdentifiedFile file(path);
        EXPECT_FALSE(file.accepted);
        EXPECT_EQ(file.image.result, fault.result);
        EXPECT_EQ(ReportContexts(file.reports), fault.contexts);
    }
}

TEST(HostFaults, AReadThatFailsMidwayDeletesThePaletteTheHostHeld)
{
    std::vector<uint8_t> bytes = PcxHeaderBytes(8, 1, 5, 4, 3, 4);
    // 0xC4 is a run of 4, so one pair fills a line, and each line holds its own index.
    for (int line = 0; line < 3; ++line)
        bytes.insert(bytes.end(), {0xC4, (uint8_t)line});
    bytes.push_back(12);
    bytes.insert(bytes.end(), 768, 0x20);
    std::string path = TemporaryPath("faults-256.pcx");
    WriteBytes(path, bytes);

    FaultScope faults;
    NothingLeftBehind nothingLeft;
    IdentifiedFile file(path);
    ASSERT_TRUE(file.accepted) << ReportContexts(file.reports);
    ASSERT_NE(file.block.palette, 0u);
    // Set only after identification has succeeded, so the failing read belongs to the pixel pass,
    // when the block already holds a palette.
    PlatformFailNth(PlatformCallRead, 1);
    ReadLines read = ReadAllLines(file, 4);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(ReportContexts(HostTakeReports()), "822/2/5");
    // The block is copied afresh because file.block was filled before the read. The field must be
    // zero by now, or the host would be left holding a handle to a deleted palette.
    FileData after;
    ASSERT_TRUE(HostCopyFileData(file.image.fileData, &after));
    EXPECT_EQ(after.palette, 0u);
}

}  // namespace
#endif
