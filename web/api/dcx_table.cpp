// The DCX page table, parsed by the tool's own reader; the worker hands each page's
// bytes to q32_identify as a file of its own, as the tool does.
#include "tools/q32pcx/formats/pcx/dcx.h"
#include "web/api/json_out.h"
#include "web/api/web_api.h"

const char *q32_dcx_table(const uint8_t *head, uint32_t headSize, double fileSize)
{
    JsonWriter json;
    json.beginObject();
    bool dcx = IsDcx(head, headSize);
    json.key("dcx"), json.boolean(dcx);
    if (dcx) {
        DcxTable table = ParseDcxTable(head, headSize, (uint64_t)fileSize);
        json.key("error"), json.value(table.error);
        json.key("pages");
        json.beginArray();
        for (const DcxPage &page : table.pages) {
            json.beginObject();
            json.key("number"), json.number(page.number);
            json.key("offset"), json.number((int64_t)page.offset);
            json.key("end"), json.number(page.ok() ? (int64_t)page.end : 0);
            json.key("error"), json.value(page.error);
            json.endObject();
        }
        json.endArray();
    }
    json.endObject();
    return Answer(json);
}
