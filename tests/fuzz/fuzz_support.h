// What the fuzz targets share: the module attached once, reports kept off stderr,
// and the check that a run left no block, lock or palette behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "module/globals.h"
#include "platform/posix/hooks.h"
#include "resources/resources.h"
#include "support/q32misc.h"

namespace fuzz {

// Reports are expected by the thousand; the targets count them instead of printing.
inline long reportsSeen = 0;

inline void WINAPI CountReport(void *, INT, INT, INT, INT, LPCSTR text)
{
    // Touch the whole text: it must be a terminated string.
    for (const char *p = text; p && *p; ++p)
        ;
    ++reportsSeen;
}

inline void AttachModuleOnce()
{
    static bool attached = false;
    if (attached)
        return;
    attached = true;
    ModuleAttach(PlatformRegisterModule(&q32Resources), DLL_PROCESS_ATTACH);
    MiscSetReportSink(&CountReport, nullptr);
}

// A finding: print what is wrong and stop the run the way a sanitizer would.
[[noreturn]] inline void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void Check(bool condition, const char *what)
{
    if (!condition)
        Fail(what);
}

// Checks on scope exit that the run gave back every block, lock and palette.
class LeftBehindCheck {
public:
    LeftBehindCheck() : before_(PlatformGetCounts()) {}
    ~LeftBehindCheck()
    {
        PlatformCounts after = PlatformGetCounts();
        Check(after.memoryBlocks == before_.memoryBlocks, "a memory block was left behind");
        Check(after.locks == before_.locks, "a lock was left behind");
        Check(after.palettes == before_.palettes, "a palette was left behind");
        Check(after.freedWhileLocked == before_.freedWhileLocked, "a block was freed while locked");
    }

private:
    PlatformCounts before_;
};

}  // namespace fuzz
