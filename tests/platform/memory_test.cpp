// Global memory: lock counts, zero-initialisation, resizing under the same
// handle, and handles that fail cleanly once freed.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/platform_state.h"

// Follows global blocks through allocation, locking, resizing and freeing, and checks return
// values together with the platform's counters. A handle stands for the block throughout, while
// its bytes are reached through the pointer GlobalLock returns. The resizing tests unlock first
// and lock again afterwards, because the data may have moved. Counters are compared with a
// snapshot taken earlier in the test, so blocks held elsewhere do not matter.
TEST(GlobalMemory, ZeroInitialisedBlockCountsItsLocks)
{
    NothingLeftBehind check;
    int blocksBefore = PlatformGetCounts().memoryBlocks;
    HGLOBAL block = GlobalAlloc(GHND, 300);
    ASSERT_NE(block, 0u);
    EXPECT_EQ(GlobalSize(block), 300u);
    EXPECT_EQ(PlatformGetCounts().memoryBlocks, blocksBefore + 1);

    BYTE *first = (BYTE *)GlobalLock(block);
    BYTE *second = (BYTE *)GlobalLock(block);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(first[i], 0) << "byte " << i;
    // Taken with two locks held. The three unlocks below go from 2 to 1, from 1 to 0 and then find
    // nothing to undo, so the count drops by 2 and not 3.
    PlatformCounts locked = PlatformGetCounts();

    EXPECT_TRUE(GlobalUnlock(block)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(block)) << "now unlocked";
    EXPECT_FALSE(GlobalUnlock(block)) << "was not locked";
    EXPECT_EQ(PlatformGetCounts().locks, locked.locks - 2);
    EXPECT_EQ(GlobalFree(block), 0u);
}

TEST(GlobalMemory, OnlyZeroInitialisedBlocksStartAsZeros)
{
    NothingLeftBehind check;
    HGLOBAL plain = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_EQ(std::memcmp(GlobalLock(plain), "\xCD\xCD\xCD\xCD", 4), 0) << "garbage, visibly";
    GlobalUnlock(plain);
    // Without the zero flag the two added bytes get the fill pattern as well, while the first four
    // keep theirs.
    GlobalReAlloc(plain, 6, GMEM_MOVEABLE);
    EXPECT_EQ(std::memcmp(GlobalLock(plain), "\xCD\xCD\xCD\xCD\xCD\xCD", 6), 0);
    GlobalUnlock(plain);
    GlobalFree(plain);
}

TEST(GlobalMemory, FixedBlocksCountLocksToo)
{
    NothingLeftBehind check;
    // Leaving out GMEM_MOVEABLE makes the block fixed. Its locks are counted all the same, so a
    // forgotten unlock shows up here too.
    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 16);
    int before = PlatformGetCounts().locks;
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(PlatformGetCounts().locks, before + 1);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(GlobalMemory, ReAllocKeepsHandleAndData)
{
    NothingLeftBehind check;
    HGLOBAL block = GlobalAlloc(GHND, 8);
    std::memcpy(GlobalLock(block), "ABCDEFGH", 8);
    GlobalUnlock(block);

    // GHND includes the zero flag, so bytes 8 to 3999 must be zero after growing.
    EXPECT_EQ(GlobalReAlloc(block, 4000, GHND), block);
    EXPECT_EQ(GlobalSize(block), 4000u);
    BYTE *grown = (BYTE *)GlobalLock(block);
    EXPECT_EQ(std::memcmp(grown, "ABCDEFGH", 8), 0);
    for (int i = 8; i < 4000; ++i)
        ASSERT_EQ(grown[i], 0) << "grown byte " << i;
    GlobalUnlock(block);

    // Shrinking cuts from the end: the first 3 of the original 8 bytes remain.
    EXPECT_EQ(GlobalReAlloc(block, 3, GMEM_MOVEABLE), block);
    EXPECT_EQ(GlobalSize(block), 3u);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "ABC", 3), 0);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(GlobalMemory, FreeingALockedBlockFreesItAndIsCounted)
{
    // Compared by hand because NothingLeftBehind does not look at freedWhileLocked. The free also
    // gives up the outstanding lock, so locks returns to its old value.
    PlatformCounts before = PlatformGetCounts();
    HGLOBAL block = GlobalAlloc(GHND, 10);
    GlobalLock(block);
    EXPECT_EQ(GlobalFree(block), 0u);
    PlatformCounts after = PlatformGetCounts();
    EXPECT_EQ(after.memoryBlocks, before.memoryBlocks);
    EXPECT_EQ(after.locks, before.locks);
    EXPECT_EQ(after.freedWhileLocked, before.freedWhileLocked + 1);
}

TEST(GlobalMemory, StaleAndInvalidHandlesFailCleanly)
{
    NothingLeftBehind check;
    HGLOBAL freed = GlobalAlloc(GHND, 10);
    GlobalFree(freed);
    // Allocated straight after the free, when reuse is likeliest. With the same handle, the loop
    // below would act on this live block.
    HGLOBAL next = GlobalAlloc(GHND, 10);
    EXPECT_NE(next, freed) << "a freed handle must not come back at once";

    for (HGLOBAL bad : {freed, (HGLOBAL)0, (HGLOBAL)0xFFFFFFFF}) {
        EXPECT_EQ(GlobalLock(bad), nullptr);
        EXPECT_FALSE(GlobalUnlock(bad));
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalReAlloc(bad, 20, GHND), 0u);
        // For handle 0 this equals the 0 that means success, so the result cannot tell the two
        // apart there.
        EXPECT_EQ(GlobalFree(bad), bad) << "GlobalFree gives the handle back on failure";
    }
    GlobalFree(next);
}

TEST(GlobalMemory, FailedReAllocLeavesTheBlockAsItWas)
{
    NothingLeftBehind check;
    FaultScope faults;
    HGLOBAL block = GlobalAlloc(GHND, 4);
    std::memcpy(GlobalLock(block), "WXYZ", 4);
    GlobalUnlock(block);

    PlatformFailNth(PlatformCallRealloc, 1);
    // The 0 must not replace block, which still names the old memory and has to be freed.
    EXPECT_EQ(GlobalReAlloc(block, 100, GHND), 0u);
    EXPECT_EQ(GlobalSize(block), 4u);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "WXYZ", 4), 0);
    GlobalUnlock(block);

    // The planned fault has already fired, so this request fails on its size alone.
    EXPECT_EQ(GlobalReAlloc(block, (SIZE_T)1 << 40, GHND), 0u) << "larger than a 32-bit host holds";
    EXPECT_EQ(GlobalSize(block), 4u);
    GlobalFree(block);
}
