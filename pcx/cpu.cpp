#include "pcx/cpu.h"

#ifdef Q32_X86
#include <cpuid.h>
#endif

namespace {

#ifdef Q32_X86
unsigned CpuidEcx()
{
    unsigned a, b, c = 0, d;
    return __get_cpuid(1, &a, &b, &c, &d) ? c : 0;
}

unsigned CpuidEdx()
{
    unsigned a, b, c, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) ? d : 0;
}

// Asked once, when the module is loaded: a guarded local static would take a lock on the
// first line (under ThreadSanitizer a signal landing there deadlocked), and cpuid is slow
// where a hypervisor traps it.
const bool sse2 = (CpuidEdx() & bit_SSE2) != 0;
const bool ssse3 = (CpuidEcx() & bit_SSSE3) != 0;
#else
const bool sse2 = false;
const bool ssse3 = false;
#endif

}  // namespace

bool CpuHasSse2()
{
#ifdef __SSE2__
    return true;  // built for it, as for every x86-64 processor
#else
    return sse2;
#endif
}

bool CpuHasSsse3()
{
    return ssse3;
}
