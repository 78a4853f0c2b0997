// DialogParamTable: 20 slots, scans from slot 0, the lowest free slot reused first; each
// miss reported once.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dialog/dialog.h"
#include "support/reports.h"
#ifndef _WIN32
#include "support/platform_state.h"
#endif

namespace {

int SlotOf(LPVOID pointer)
{
    // A free slot's pointer is null, so the handle is tested too; otherwise a null argument would
    // match the first free slot.
    for (int slot = 0; slot < dialogParamSlots; ++slot)
        if (DialogParamTable[slot].blockHandle && DialogParamTable[slot].blockPointer == pointer)
            return slot;
    return -1;
}

// Releases whatever a test left registered.
struct Registered {
    // Kept in order of registration, so in a table that started empty, and before any release, the
    // index here is also the slot number.
    std::vector<LPVOID> blocks;
    LPVOID Add(WORD size)
    {
        LPVOID block = RegisterDialogParams(size);
        // A refused registration is not recorded, so the destructor does not pass null to
        // ReleaseDialogParams.
        if (block)
            blocks.push_back(block);
        return block;
    }
    void Release(LPVOID block)
    {
        EXPECT_EQ(ReleaseDialogParams(block), 1);
        // Forgetting the block keeps the destructor from releasing it a second time.
        std::erase(blocks, block);
    }
    ~Registered()
    {
        // Also reached when an ASSERT leaves the test early, so the next test still finds the
        // table empty.
        for (LPVOID block : blocks)
            ReleaseDialogParams(block);
    }
};

class DialogParamTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests expect exact slot numbers, which hold only from an empty table; a fatal
        // failure here skips the test body.
        for (const DialogParamSlot &slot : DialogParamTable)
            ASSERT_EQ(slot.blockHandle, (HGLOBAL)0) << "a slot left occupied";
    }
#ifndef _WIN32
    // The fixture's members outlive the locals of the test body, so Registered has released its
    // blocks before this is destroyed.
    NothingLeftBehind nothingLeft;
#endif
    ReportRecorder recorder;
};

TEST_F(DialogParamTableTest, FreshBlockIsZeroAndRecorded)
{
    Registered registered;
    BYTE *block = (BYTE *)registered.Add(300);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(SlotOf(block), 0);
    // 300 does not fit a byte: a size cut to 8 bits would read 44 here.
    EXPECT_EQ(DialogParamTable[0].blockSize, 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(block[i], 0) << i;
    registered.Release(block);
    EXPECT_EQ(DialogParamTable[0].blockHandle, (HGLOBAL)0);
    EXPECT_EQ(DialogParamTable[0].blockPointer, nullptr);
    EXPECT_EQ(DialogParamTable[0].blockSize, 300);  // kept after release
    EXPECT_EQ(recorder.contexts(), "");
}

TEST_F(DialogParamTableTest, TwentyFitAndTheTwentyFirstIsRefused)
{
    Registered registered;
    for (int i = 0; i < dialogParamSlots; ++i)
        ASSERT_NE(registered.Add(24), nullptr) << i;
    EXPECT_EQ(RegisterDialogParams(24), nullptr);
    // Fatal, because the next line indexes the first report.
    ASSERT_EQ(recorder.contexts(), "820/6/2");
    EXPECT_EQ(recorder.reports[0].messageId, 7124);

    // Any one release makes room, in that very slot.
    LPVOID seventh = registered.blocks[7];
    // The pointer was copied out first because Release erases its element from blocks, after which
    // index 7 names the next block.
    registered.Release(seventh);
    LPVOID again = registered.Add(24);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(SlotOf(again), 7);
}

TEST_F(DialogParamTableTest, ReleasedSlotIsReusedLowestFirst)
{
    Registered registered;
    LPVOID first = registered.Add(24);
    LPVOID second = registered.Add(24);
    LPVOID third = registered.Add(24);
    // Slot 2 is freed before slot 0, so reuse in order of release would give 2 first; the scan
    // gives 0, then 2.
    registered.Release(third);
    registered.Release(first);
    LPVOID fourth = registered.Add(24);
    LPVOID fifth = registered.Add(24);
    EXPECT_EQ(SlotOf(second), 1);
    EXPECT_EQ(SlotOf(fourth), 0);
    EXPECT_EQ(SlotOf(fifth), 2);
    EXPECT_EQ(recorder.contexts(), "");
}

TEST_F(DialogParamTableTest, ReleaseOfWhatNoSlotHoldsIsReported)
{
    Registered registered;
    LPVOID kept = registered.Add(24);
    LPVOID gone = registered.Add(24);
    registered.Release(gone);
    int local = 0;
    // A block already released, an address never registered and null must all be refused alike.
    for (LPVOID pointer : {gone, (LPVOID)&local, (LPVOID)nullptr}) {
        recorder.clear();
        EXPECT_EQ(ReleaseDialogParams(pointer), 0);
        ASSERT_EQ(recorder.contexts(), "820/7/1");
        EXPECT_EQ(recorder.reports[0].messageId, 7119);
        EXPECT_EQ(recorder.reports[0].text, "Param\xe8tre invalide.");
    }
    // The released null slot 1 did not match null; the occupied slot is untouched.
    EXPECT_EQ(SlotOf(kept), 0);
}

TEST_F(DialogParamTableTest, FindMatchesTheLow16BitsAtTheOffset)
{
    Registered registered;
    DWORD *low = (DWORD *)registered.Add(24);
    DWORD *high = (DWORD *)registered.Add(24);
    ASSERT_TRUE(low && high);
    low[0] = 0x00011234;
    high[0] = 0x00021234;  // differs above the low 16 bits only
    high[2] = 0xBEEF;
    EXPECT_EQ(FindDialogParams(0x1234, 0), low);
    // The offset counts bytes, so 8 reaches the third DWORD; the other block still has its initial
    // zeros there.
    EXPECT_EQ(FindDialogParams(0xBEEF, 8), high);
    // Stored low byte first, 0x00021234 is 34 12 02 00, so the word at offset 2 is 0x0002, while
    // the block in slot 0 has 0x0001 there.
    EXPECT_EQ(FindDialogParams(0x0002, 2), high);  // the word at offset 2
    EXPECT_EQ(recorder.contexts(), "");

    // The lowest slot wins even when it was registered later.
    registered.Release(low);
    // This takes slot 0 again, while slot 1 still carries 0x1234 as well, so both match and the
    // scan order decides.
    WORD *later = (WORD *)registered.Add(24);
    later[0] = 0x1234;
    EXPECT_EQ(FindDialogParams(0x1234, 0), later);
}

TEST_F(DialogParamTableTest, FindMissesAreReported)
{
    Registered registered;
    WORD *block = (WORD *)registered.Add(4);
    block[1] = 0x0A0A;
    struct Case {
        WORD key, offset;
    } const cases[] = {
        {0x7777, 0},  // no block carries it
        {0x0000, 4},  // the word would lie past the block's 4 bytes: not read
        {0x0000, 3},
    };
    for (const Case &c : cases) {
        recorder.clear();
        EXPECT_EQ(FindDialogParams(c.key, c.offset), nullptr) << c.offset;
        ASSERT_EQ(recorder.contexts(), "820/8/1");
        EXPECT_EQ(recorder.reports[0].messageId, 7119);
    }
    // The last offset at which a whole word fits: 2 + 2 = 4, the size of the block.
    EXPECT_EQ(FindDialogParams(0x0A0A, 2), block);
}

TEST_F(DialogParamTableTest, EmptyTableFindsNothing)
{
    // Key 0 would match the first word of any fresh block, so a hit here would mean that a free
    // slot was searched.
    EXPECT_EQ(FindDialogParams(0, 0), nullptr);
    EXPECT_EQ(recorder.contexts(), "820/8/1");
}

#ifndef _WIN32
TEST_F(DialogParamTableTest, FailedAllocationLeavesTheSlotFree)
{
    FaultScope faults;
    PlatformFailNth(PlatformCallAlloc, 1);
    EXPECT_EQ(RegisterDialogParams(24), nullptr);
    ASSERT_EQ(recorder.contexts(), "820/6/1");
    EXPECT_EQ(recorder.reports[0].messageId, 7115);
    EXPECT_EQ(DialogParamTable[0].blockHandle, (HGLOBAL)0);

    Registered registered;
    // The planned failure struck the first allocation only, so this one succeeds and takes the
    // slot left free.
    LPVOID block = registered.Add(24);
    EXPECT_EQ(SlotOf(block), 0);
}

TEST_F(DialogParamTableTest, BlockThatCannotBeLockedIsFreedAndReported)
{
    FaultScope faults;
    PlatformFailNth(PlatformCallLock, 1);
    EXPECT_EQ(RegisterDialogParams(24), nullptr);
    // The same context as for a failed allocation, so the context alone does not tell the two
    // apart.
    EXPECT_EQ(recorder.contexts(), "820/6/1");
    EXPECT_EQ(DialogParamTable[0].blockHandle, (HGLOBAL)0);
}
#endif

}  // namespace
