// Fault injection: for every kind of call, the nth call from now fails, the
// others succeed, and nothing is left behind either way.
#include <gtest/gtest.h>

#include <functional>

#include "test_resources.h"
#include "tests/support/platform_state.h"

namespace {

// One row of the table below. The function must make exactly one call of its own kind, because the
// test compares exact call counts; calls of other kinds, such as the allocation before a lock, do
// not matter.
struct CallKind {
    PlatformCall call;
    const char *name;
    std::function<bool()> succeeds;  // one call of that kind, cleaned up after
};

bool AllocSucceeds()
{
    HGLOBAL block = GlobalAlloc(GHND, 16);
    GlobalFree(block);
    return block != 0;
}

// Success means the same handle comes back. A failed GlobalReAlloc leaves the old block valid, so
// it is freed on both paths.
bool ReallocSucceeds()
{
    HGLOBAL block = GlobalAlloc(GHND, 16);
    bool resized = GlobalReAlloc(block, 32, GHND) == block;
    GlobalFree(block);
    return resized;
}

bool LockSucceeds()
{
    HGLOBAL block = GlobalAlloc(GHND, 16);
    bool locked = GlobalLock(block) != nullptr;
    // Only a lock that was granted is given back.
    if (locked)
        GlobalUnlock(block);
    GlobalFree(block);
    return locked;
}

bool ReadSucceeds()
{
    HFILE file = PlatformOpenMemoryFile("abc", 3);
    char buffer[3];
    bool read = _lread(file, buffer, 3) == 3;
    PlatformCloseMemoryFile(file);
    return read;
}

// Checks the returned count and the file's size, so a write that claims 3 bytes but stores fewer
// does not pass.
bool WriteSucceeds()
{
    HFILE file = PlatformOpenMemoryFile(nullptr, 0);
    bool written = _lwrite(file, "abc", 3) == 3 && PlatformMemoryFileSize(file) == 3;
    PlatformCloseMemoryFile(file);
    return written;
}

bool SeekSucceeds()
{
    HFILE file = PlatformOpenMemoryFile("abc", 3);
    bool moved = _llseek(file, 2, FILE_BEGIN) == 2;
    PlatformCloseMemoryFile(file);
    return moved;
}

bool PaletteSucceeds()
{
    LOGPALETTE logical{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE palette = CreatePalette(&logical);
    DeleteObject(palette);
    return palette != 0;
}

bool StringSucceeds()
{
    // Filled with x beforehand, so an empty string after a failed load can only come from the call
    // itself.
    char out[8] = "xxxxxxx";
    int length = LoadStringA(testres::Instance(), 5, out, sizeof out);
    EXPECT_TRUE(length == 3 || out[0] == '\0') << "a failing load leaves an empty string";
    return length == 3;
}

bool DialogSucceeds()
{
    return DialogBoxParamA(testres::Instance(), MAKEINTRESOURCEA(testres::dialogId), 0, nullptr, 0) !=
           -1;
}

bool RandomSucceeds()
{
    unsigned char bytes[16];
    return PlatformRandomBytes(bytes, sizeof bytes);
}

// A kind listed here goes through the whole sequence of the test below.
const CallKind kinds[] = {
    {PlatformCallAlloc, "alloc", AllocSucceeds},       {PlatformCallRealloc, "realloc", ReallocSucceeds},
    {PlatformCallLock, "lock", LockSucceeds},          {PlatformCallRead, "read", ReadSucceeds},
    {PlatformCallWrite, "write", WriteSucceeds},       {PlatformCallSeek, "seek", SeekSucceeds},
    {PlatformCallPalette, "palette", PaletteSucceeds}, {PlatformCallString, "string", StringSucceeds},
    {PlatformCallDialog, "dialog", DialogSucceeds},    {PlatformCallRandom, "random", RandomSucceeds},
};

}  // namespace

TEST(FaultInjection, TheNthCallOfEachKindFails)
{
    for (const CallKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        // Declared before the fault scope and therefore destroyed after it, once that scope has
        // ended.
        NothingLeftBehind check;
        FaultScope faults;
        EXPECT_TRUE(kind.succeeds());
        EXPECT_EQ(PlatformCallsMade(kind.call), 1);

        // One call is already counted, so the fault falls on the fourth call overall: the second
        // and third succeed, the fourth fails, the fifth succeeds. The count of 5 shows that the
        // failed call is counted too.
        PlatformFailNth(kind.call, 3);  // counted from now, not from the reset
        EXPECT_TRUE(kind.succeeds());
        EXPECT_TRUE(kind.succeeds());
        EXPECT_FALSE(kind.succeeds());
        EXPECT_TRUE(kind.succeeds()) << "a planned fault fires once";
        EXPECT_EQ(PlatformCallsMade(kind.call), 5);

        // No call comes between the two plans, so the second must cancel a fault that is still
        // waiting.
        PlatformFailNth(kind.call, 1);
        PlatformFailNth(kind.call, 0);
        EXPECT_TRUE(kind.succeeds()) << "0 turns the fault off";

        PlatformFailNth(kind.call, 1);
        PlatformResetFaults();
        EXPECT_EQ(PlatformCallsMade(kind.call), 0);
        EXPECT_TRUE(kind.succeeds()) << "the reset clears the plan";
    }
}

TEST(FaultInjection, KindsAreCountedApart)
{
    FaultScope faults;
    // If the kinds shared a counter, the allocation would use up this fault. LockSucceeds also
    // allocates first, yet its lock is still the first of its kind and fails.
    PlatformFailNth(PlatformCallLock, 1);
    EXPECT_TRUE(AllocSucceeds()) << "an allocation is no lock";
    EXPECT_EQ(PlatformCallsMade(PlatformCallLock), 0);
    EXPECT_FALSE(LockSucceeds());
}

TEST(FaultInjection, FailedDialogCreatesNothing)
{
    NothingLeftBehind check;
    FaultScope faults;
    // Static, because a lambda can become a plain DLGPROC only without captures, and it can still
    // reach a static variable. It keeps its value between repeated runs in one process, hence the
    // reset to 0.
    static int messages;
    messages = 0;
    DLGPROC counting = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return ++messages, FALSE; };
    PlatformFailNth(PlatformCallDialog, 1);
    EXPECT_EQ(DialogBoxParamA(testres::Instance(), MAKEINTRESOURCEA(testres::dialogId), 0, counting, 0),
              -1);
    EXPECT_EQ(messages, 0) << "no window, no message";
}
