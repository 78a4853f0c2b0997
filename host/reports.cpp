// The host's receiver of the module's reports, on Q32MISC's sink. Natively the
// module and the host share libq32misc.so; on Windows the sink is set in the very
// Q32MISC.DLL that the module imported, found by name.
#include "host/host.h"

#include "host/internal.h"
#include "support/q32misc.h"

namespace {

std::vector<HostReport> collected;
bool collecting;

void WINAPI Collect(void *, INT area, INT routine, INT site, INT message, LPCSTR text)
{
    collected.push_back({area, routine, site, message, HostUtf8FromAnsi(text ? text : "")});
}

}  // namespace

void HostCollectReports()
{
    collecting = true;
    HostInstallReportSink();
}

std::vector<HostReport> HostTakeReports()
{
    std::vector<HostReport> taken;
    taken.swap(collected);
    return taken;
}

#ifdef _WIN32
void HostInstallReportSink()
{
    if (!collecting)
        return;
    // The module's import has loaded it already; before that, load it from the
    // search path, which the module's import will then find loaded.
    HMODULE misc = GetModuleHandleA("Q32MISC.DLL");
    if (!misc)
        misc = LoadLibraryA("Q32MISC.DLL");
    if (!misc)
        return;
    auto setSink = reinterpret_cast<decltype(&MiscSetReportSink)>(
        (void *)GetProcAddress(misc, "MiscSetReportSink"));
    if (setSink)
        setSink(&Collect, nullptr);
}
#else
void HostInstallReportSink()
{
    if (collecting)
        MiscSetReportSink(&Collect, nullptr);
}
#endif
