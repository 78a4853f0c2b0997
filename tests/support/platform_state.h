// Native lane only: what the platform layer holds, to prove nothing is left behind.
#pragma once

#ifndef _WIN32
#include <gtest/gtest.h>

#include "platform/posix/hooks.h"

// Checks at the end of a scope that no block, lock, palette or dialog was added.
class NothingLeftBehind {
public:
    NothingLeftBehind() : before_(PlatformGetCounts()) {}
    ~NothingLeftBehind()
    {
        PlatformCounts after = PlatformGetCounts();
        EXPECT_EQ(after.memoryBlocks, before_.memoryBlocks + allowedBlocks) << "memory blocks";
        EXPECT_EQ(after.locks, before_.locks) << "locks";
        EXPECT_EQ(after.palettes, before_.palettes + allowedPalettes) << "palettes";
        EXPECT_EQ(after.dialogs, before_.dialogs) << "dialogs";
    }
    int allowedBlocks = 0;    // blocks handed to the caller on purpose
    int allowedPalettes = 0;  // palettes handed to the caller on purpose

private:
    PlatformCounts before_;
};

// Clears every planned fault when the scope ends.
struct FaultScope {
    FaultScope() { PlatformResetFaults(); }
    ~FaultScope() { PlatformResetFaults(); }
};
#endif
