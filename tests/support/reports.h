// Records every report that reaches Q32MISC while an instance lives.
#pragma once

#include <string>
#include <vector>

#include "support/q32misc.h"

struct RecordedReport {
    int areaCode;
    int routineCode;
    int siteCode;
    int messageId;
    std::string text;  // Windows-1252, as the module passed it

    // "821/1/6"
    std::string context() const
    {
        return std::to_string(areaCode) + "/" + std::to_string(routineCode) + "/" +
               std::to_string(siteCode);
    }
};

class ReportRecorder {
public:
    ReportRecorder() { MiscSetReportSink(&ReportRecorder::Receive, this); }
    ~ReportRecorder() { MiscSetReportSink(nullptr, nullptr); }
    ReportRecorder(const ReportRecorder &) = delete;
    ReportRecorder &operator=(const ReportRecorder &) = delete;

    std::vector<RecordedReport> reports;

    // The contexts in order, "821/5/4 821/1/6"; empty when nothing was reported.
    std::string contexts() const
    {
        std::string all;
        for (const RecordedReport &report : reports)
            all += (all.empty() ? "" : " ") + report.context();
        return all;
    }
    void clear() { reports.clear(); }

private:
    static void WINAPI Receive(void *context, INT area, INT routine, INT site, INT message,
                               LPCSTR text)
    {
        static_cast<ReportRecorder *>(context)->reports.push_back(
            {area, routine, site, message, text ? text : ""});
    }
};
