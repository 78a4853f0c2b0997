/*
 * Answers with the module's resource strings, converted from ANSI to UTF-8, and with the page's
 * size limits.
 */
#include "web/api/strings.h"

#include "host/host.h"
#include "resources/resources.h"
#include "web/api/json_out.h"
#include "web/api/limits.h"
#include "web/api/web_api.h"

std::string ModuleText(int id)
{
    // A linear search in which the first entry with the id wins.
    for (int i = 0; i < q32Resources.stringCount; ++i)
        if ((int)q32Resources.strings[i].id == id)
            return HostUtf8FromAnsi(q32Resources.strings[i].text);
    return "";
}

const char *q32_strings(void)
{
    JsonWriter json;
    json.beginObject();
    for (int i = 0; i < q32Resources.stringCount; ++i) {
        json.key(std::to_string(q32Resources.strings[i].id));
        json.value(HostUtf8FromAnsi(q32Resources.strings[i].text));
    }
    json.endObject();
    return Answer(json);
}

const char *q32_limits(void)
{
    JsonWriter json;
    json.beginObject();
    json.key("maxPixels"), json.number((int64_t)webMaxPixels);
    // The limit is 2 << 30 = 2147483648, one more than a signed 32-bit integer holds, so the cast
    // must be to 64 bits.
    json.key("maxMemory"), json.number((int64_t)webMaxMemory);
    json.endObject();
    return Answer(json);
}
