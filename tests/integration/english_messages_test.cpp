// The host's English table: every report the module can make reads in English, with its
// context, and a report of an id the table lacks keeps the module's own text.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host/english.h"
#include "resources/ids.h"

namespace {

struct Site {
    const char *name;
    int messageId;
};

const Site moduleSites[] = {
#define Q32_ERROR(name, area, routine, site, message) {#name, message},
#include "module/errors.inc"
#undef Q32_ERROR
};

// Every message of the module's string table (the ids from 7000 on are its messages).
const int stringIds[] = {
#define Q32_STRING(id, text) id,
#include "resources/strings.inc"
#undef Q32_STRING
};

TEST(EnglishMessages, EveryReportOfTheModuleHasItsEnglishText)
{
    std::set<std::string> texts;
    size_t messages = 0;
    for (const Site &site : moduleSites) {
        const char *english = HostEnglishMessage(site.messageId);
        ASSERT_NE(english, nullptr) << site.name;
        EXPECT_GT(std::string(english).size(), 8u) << site.name;
    }
    for (int id : stringIds) {
        if (id < 7000)
            continue;
        const char *english = HostEnglishMessage(id);
        ASSERT_NE(english, nullptr) << id;
        texts.insert(english);
        ++messages;
    }
    // Only the two memory messages share a sentence.
    EXPECT_EQ(texts.size() + 1, messages);
    EXPECT_EQ(HostEnglishMessage(7000), nullptr);
}

TEST(EnglishMessages, AReportReadsInEnglishWithItsContext)
{
    HostReport cut{822, 6, 2, 7121, "Erreur de lecture de fichier."};
    EXPECT_EQ(HostEnglishReport(cut), "the file could not be read: it is cut short or damaged (822/6/2)");
    HostReport unknown{830, 1, 1, 9999, "Autre chose."};
    EXPECT_EQ(HostEnglishReport(unknown), "Autre chose. (830/1/1)");
}

}  // namespace
