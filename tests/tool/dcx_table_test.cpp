// The DCX page table: what each page of a sound, damaged or hostile table becomes, and
// the table the tool writes, read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

void PutLe32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    if (bytes.size() < at + 4)
        bytes.resize(at + 4, 0);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = (uint8_t)(value >> (8 * i));
}

// The id, the offsets as given (no end mark added), padded with zeros to fileSize.
std::vector<uint8_t> TableBytes(const std::vector<uint32_t> &offsets, size_t fileSize)
{
    std::vector<uint8_t> bytes;
    PutLe32(bytes, 0, dcxId);
    for (size_t i = 0; i < offsets.size(); ++i)
        PutLe32(bytes, 4 + 4 * i, offsets[i]);
    if (bytes.size() < fileSize)
        bytes.resize(fileSize, 0);
    return bytes;
}

DcxTable Parse(const std::vector<uint8_t> &bytes)
{
    size_t head = bytes.size() < dcxTableBytes ? bytes.size() : dcxTableBytes;
    return ParseDcxTable(bytes.data(), head, bytes.size());
}

// One page as the test expects it: [offset, end) or an error containing the text.
struct Expected {
    uint64_t offset, end;
    const char *error;  // nullptr: the page keeps its bytes
};

void ExpectPages(const DcxTable &table, const std::vector<Expected> &expected)
{
    ASSERT_EQ(table.pages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const DcxPage &page = table.pages[i];
        EXPECT_EQ(page.number, (int)i + 1);
        EXPECT_EQ(page.offset, expected[i].offset);
        if (expected[i].error) {
            EXPECT_NE(page.error.find(expected[i].error), std::string::npos) << page.error;
        } else {
            EXPECT_TRUE(page.ok()) << page.error;
            EXPECT_EQ(page.end, expected[i].end);
        }
    }
}

TEST(DcxTable, IsRecognisedByItsIdAlone)
{
    std::vector<uint8_t> bytes = TableBytes({4100}, 4200);
    EXPECT_TRUE(IsDcx(bytes.data(), bytes.size()));
    EXPECT_FALSE(IsDcx(bytes.data(), 3));
    const uint8_t pcx[] = {0x0A, 0x05, 0x01, 0x08};
    EXPECT_FALSE(IsDcx(pcx, sizeof pcx));
    DcxTable table = ParseDcxTable(pcx, sizeof pcx, 4000);
    EXPECT_TRUE(table.pages.empty());
    EXPECT_NE(table.error.find("not a DCX file"), std::string::npos);
}

TEST(DcxTable, EachPageRunsToTheNextOrToTheEndOfTheFile)
{
    // As writers lay it out (the whole table reserved), and a table as short as it
    // can be: three offsets and the end mark, the first page right behind.
    DcxTable full = Parse(TableBytes({4100, 4300, 5000}, 6000));
    EXPECT_TRUE(full.error.empty()) << full.error;
    ExpectPages(full, {{4100, 4300, nullptr}, {4300, 5000, nullptr}, {5000, 6000, nullptr}});

    std::vector<uint8_t> compact = TableBytes({20, 30, 31, 0}, 40);
    DcxTable shortTable = Parse(compact);
    EXPECT_TRUE(shortTable.error.empty()) << shortTable.error;
    ExpectPages(shortTable, {{20, 30, nullptr}, {30, 31, nullptr}, {31, 40, nullptr}});
}

TEST(DcxTable, AHostileOffsetCostsItsOwnPageOnly)
{
    // Table of 5 offsets and the end mark: 24 bytes; the file 1000.
    struct Case {
        const char *name;
        std::vector<uint32_t> offsets;
        std::vector<Expected> pages;
    } cases[] = {
        {"into the table", {100, 12, 500}, {{100, 500, nullptr}, {12, 0, "inside the page table"},
                                            {500, 1000, nullptr}}},
        {"the id itself", {2, 100}, {{2, 0, "inside the page table"}, {100, 1000, nullptr}}},
        {"beyond the end", {100, 1000, 0xFFFFFFFF, 500},
         {{100, 500, nullptr}, {1000, 0, "beyond the end of the file (1000 bytes)"},
          {0xFFFFFFFF, 0, "beyond the end"}, {500, 1000, nullptr}}},
        {"out of order", {100, 600, 300, 800},
         {{100, 600, nullptr}, {600, 800, nullptr}, {300, 0, "out of order"}, {800, 1000, nullptr}}},
        {"the same bytes twice", {100, 100, 700},
         {{100, 700, nullptr}, {100, 0, "starts where page 1 starts"}, {700, 1000, nullptr}}},
        {"after a bad page, the last good one counts", {100, 5000, 50, 90, 400},
         {{100, 400, nullptr}, {5000, 0, "beyond"}, {50, 0, "before page 1's"},
          {90, 0, "before page 1's"}, {400, 1000, nullptr}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> offsets = c.offsets;
        offsets.push_back(0);
        DcxTable table = Parse(TableBytes(offsets, 1000));
        EXPECT_TRUE(table.error.empty()) << table.error;
        ExpectPages(table, c.pages);
    }
}

TEST(DcxTable, ATableWithoutItsEndSaysSoAndKeepsItsPages)
{
    // 1024 offsets: the first 1023 are pages, the rest is left out.
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < 1024; ++i)
        offsets.push_back(5000 + 10 * i);
    DcxTable tooMany = Parse(TableBytes(offsets, 20000));
    EXPECT_NE(tooMany.error.find("does not end within 1023 pages"), std::string::npos)
        << tooMany.error;
    ASSERT_EQ(tooMany.pages.size(), 1023u);
    EXPECT_EQ(tooMany.pages[1022].offset, 5000u + 10 * 1022);
    EXPECT_EQ(tooMany.pages[1022].end, 20000u) << "the 1024th offset is no page";
    EXPECT_EQ(tooMany.pages[0].end, 5010u);

    // Exactly 1023 pages and the end mark: a full table, no complaint.
    offsets.back() = 0;
    DcxTable full = Parse(TableBytes(offsets, 20000));
    EXPECT_TRUE(full.error.empty()) << full.error;
    EXPECT_EQ(full.pages.size(), 1023u);

    // The file ends inside the table: the offsets it holds are pages still, but
    // every one of them points past that end.
    std::vector<uint8_t> cutBytes = TableBytes({4100, 4200}, 0);
    cutBytes.resize(10);
    DcxTable cut = Parse(cutBytes);
    EXPECT_NE(cut.error.find("cut short"), std::string::npos) << cut.error;
    ExpectPages(cut, {{4100, 0, "beyond the end"}});
    DcxTable idOnly = Parse(TableBytes({}, 4));
    EXPECT_NE(idOnly.error.find("cut short"), std::string::npos);
    EXPECT_TRUE(idOnly.pages.empty());

    DcxTable none = Parse(TableBytes({0}, 4100));
    EXPECT_NE(none.error.find("no page"), std::string::npos);
    EXPECT_TRUE(none.pages.empty());
}

TEST(DcxTable, TheTableWrittenReadsBackAsItsPages)
{
    std::vector<uint8_t> table;
    FileFailure failure;
    ASSERT_TRUE(BuildDcxTable({1, 500, 7}, &table, &failure)) << failure.message;
    ASSERT_EQ(table.size(), dcxTableBytes);
    std::vector<uint8_t> file = table;
    file.resize(dcxTableBytes + 508, 0x0A);
    DcxTable read = Parse(file);
    EXPECT_TRUE(read.error.empty()) << read.error;
    ExpectPages(read, {{4100, 4101, nullptr}, {4101, 4601, nullptr}, {4601, 4608, nullptr}});
}

TEST(DcxTable, ATableThatCannotBeWrittenIsRefused)
{
    struct Case {
        const char *name;
        std::vector<uint64_t> sizes;
        const char *error;
    } cases[] = {
        {"no page", {}, "at least one page"},
        {"1024 pages", std::vector<uint64_t>(1024, 10), "at most 1023 pages, not 1024"},
        {"an empty page", {10, 0}, "page 2 is empty"},
        {"an offset past 32 bits", {10, UINT32_MAX, 10}, "page 3 would start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> table;
        FileFailure failure;
        EXPECT_FALSE(BuildDcxTable(c.sizes, &table, &failure));
        EXPECT_NE(failure.message.find(c.error), std::string::npos) << failure.message;
    }
    std::vector<uint8_t> table;
    FileFailure failure;
    EXPECT_TRUE(BuildDcxTable(std::vector<uint64_t>(1023, 10), &table, &failure)) << failure.message;
}

}  // namespace
