// The answers of the C API: JSON built with the tool's writer, kept until the next call.
#pragma once

#include <string>
#include <vector>

#include "host/report_record.h"
#include "tools/q32pcx/cli/json.h"

// Keeps the text for the caller and returns its address.
const char *Answer(const JsonWriter &json);
// "error": the report that decided (the module's last), else one of the page's own.
void WriteError(JsonWriter &json, const std::vector<HostReport> &reports, const std::string &why,
                int messageId = 0);
void WriteReports(JsonWriter &json, const std::vector<HostReport> &reports);
// {"ok": false, "error": ...} for a failure with the module's reports, or why.
const char *FailureAnswer(const std::vector<HostReport> &reports, const std::string &why,
                          int messageId = 0);
