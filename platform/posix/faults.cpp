// Fault injection and live counts: what tests use to reach every failure path of
// the module and to prove that nothing was left behind.
//
// Every call of a kind counts, whatever its arguments, so "the nth call from now"
// is simply the nth time the program calls that function. A planned fault fires
// once; the calls before and after it succeed.
#include "internal.h"

namespace {

struct FaultState {
    long callsMade[PlatformCallCount_];
    long failAt[PlatformCallCount_];  // value of callsMade that fails; 0: none
    long shortRead = -1;
    long shortWrite = -1;
};

FaultState faults;

bool ValidCall(PlatformCall call)
{
    return call >= 0 && call < PlatformCallCount_;
}

}  // namespace

namespace platform {

bool CallFails(PlatformCall call)
{
    long made = ++faults.callsMade[call];
    if (faults.failAt[call] == 0 || made != faults.failAt[call])
        return false;
    faults.failAt[call] = 0;
    return true;
}

long ShortReadBytes()
{
    return faults.shortRead;
}

long ShortWriteBytes()
{
    return faults.shortWrite;
}

}  // namespace platform

void PlatformFailNth(PlatformCall call, long nth)
{
    if (!ValidCall(call))
        return;
    faults.failAt[call] = nth > 0 ? faults.callsMade[call] + nth : 0;
}

void PlatformSetShortWrite(long bytesStored)
{
    faults.shortWrite = bytesStored < 0 ? -1 : bytesStored;
}

void PlatformSetShortRead(long bytesDelivered)
{
    faults.shortRead = bytesDelivered < 0 ? -1 : bytesDelivered;
}

long PlatformCallsMade(PlatformCall call)
{
    return ValidCall(call) ? faults.callsMade[call] : 0;
}

void PlatformResetFaults(void)
{
    faults = FaultState{};
}

PlatformCounts PlatformGetCounts(void)
{
    PlatformCounts counts{};
    platform::MemoryCounts(counts);
    platform::GdiCounts(counts);
    platform::DialogCounts(counts);
    return counts;
}
