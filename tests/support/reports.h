// Records every report that reaches Q32MISC while an instance lives.
#pragma once

#include <string>
#include <vector>

#include "host/report_record.h"
#include "support/q32misc.h"

class ReportRecorder {
public:
    ReportRecorder() { MiscSetReportSink(&ReportRecorder::Receive, this); }
    ~ReportRecorder() { MiscSetReportSink(nullptr, nullptr); }
    ReportRecorder(const ReportRecorder &) = delete;
    ReportRecorder &operator=(const ReportRecorder &) = delete;

    std::vector<HostReport> reports;

    // The contexts in order, "821/5/4 821/1/6"; empty when nothing was reported.
    std::string contexts() const { return ReportContexts(reports); }
    void clear() { reports.clear(); }

private:
    static void WINAPI Receive(void *context, INT area, INT routine, INT site, INT message,
                               LPCSTR text)
    {
        static_cast<ReportRecorder *>(context)->reports.push_back(
            {area, routine, site, message, text ? text : ""});
    }
};
