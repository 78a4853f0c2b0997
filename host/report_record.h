// One report of the module, as a receiver on Q32MISC's sink keeps it: the host's collector
// (host/reports.cpp) and the tests' recorder (tests/support/reports.h) keep the same record.
#pragma once

#include <string>
#include <vector>

struct HostReport {
    int areaCode, routineCode, siteCode, messageId;
    std::string text;  // the host's collector: UTF-8; the tests' recorder: Windows-1252, as passed

    // "821/1/2"
    std::string context() const
    {
        return std::to_string(areaCode) + "/" + std::to_string(routineCode) + "/" +
               std::to_string(siteCode);
    }
};

// "821/5/4 821/1/6": the contexts in order; empty when nothing was reported.
inline std::string ReportContexts(const std::vector<HostReport> &reports)
{
    std::string all;
    for (const HostReport &report : reports)
        all += (all.empty() ? "" : " ") + report.context();
    return all;
}
