// The English table of the module's messages: every report the module can make has its
// text, and an id it never uses has none.
#include <cstring>

#include <gtest/gtest.h>

#include "host/english.h"
#include "resources/ids.h"

namespace {

struct Site {
    const char *name;
    int messageId;
};

const Site sites[] = {
#define Q32_ERROR(name, area, routine, site, message) {#name, message},
#include "module/errors.inc"
#undef Q32_ERROR
};

TEST(English, EveryReportTheModuleCanMakeHasAnEnglishText)
{
    for (const Site &site : sites) {
        SCOPED_TRACE(site.name);
        const char *text = HostEnglishText(site.messageId);
        ASSERT_NE(text, nullptr);
        EXPECT_GT(std::strlen(text), 5u);
    }
    // The read error is the one with advice that names an option: a file cut short.
    EXPECT_NE(std::strstr(HostEnglishHint(msgReadError), "--partial"), nullptr);
    EXPECT_EQ(HostEnglishText(0), nullptr);
    EXPECT_EQ(HostEnglishText(msgUnknownDataType + 1), nullptr);
}

}  // namespace
