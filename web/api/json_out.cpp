/*
 * Builds the JSON answers that the API's functions return. Each answer is written into a
 * JsonWriter that lives only for the call, and Answer then copies its text into one string shared
 * by all callers. FailureAnswer puts the error object and the list of reports into a single
 * failure object.
 */
#include "web/api/json_out.h"

#include "tools/q32pcx/cli/json_records.h"
#include "web/api/strings.h"

namespace {

std::string answer;

}  // namespace

const char *Answer(const JsonWriter &json)
{
    // The copy outlives the caller's writer; assigning it can invalidate the pointer returned
    // before.
    answer = json.text();
    return answer.c_str();
}

void WriteError(JsonWriter &json, const std::vector<HostReport> &reports, const std::string &why,
                int messageId)
{
    json.key("error");
    // A non-zero messageId takes precedence over the reports. When a report is used, why is not
    // written.
    if (!reports.empty() && messageId == 0) {
        WriteReport(json, reports.back());
        return;
    }
    json.beginObject();
    json.key("context"), json.null();
    if (messageId) {
        json.key("message"), json.number(messageId);
        json.key("text"), json.value(ModuleText(messageId));
    } else {
        json.key("message"), json.null();
        json.key("text"), json.null();
    }
    json.key("why"), json.value(why);
    json.endObject();
}

void WriteReports(JsonWriter &json, const std::vector<HostReport> &reports)
{
    json.key("reports");
    json.beginArray();
    for (const HostReport &report : reports)
        WriteReport(json, report);
    json.endArray();
}

const char *FailureAnswer(const std::vector<HostReport> &reports, const std::string &why,
                          int messageId)
{
    JsonWriter json;
    json.beginObject();
    json.key("ok"), json.boolean(false);
    WriteError(json, reports, why, messageId);
    WriteReports(json, reports);
    json.endObject();
    return Answer(json);
}
