/*
 * Reads and builds the page table at the start of a DCX file. Reading first collects the raw
 * offsets up to the 0 that ends them, then judges each against the table, the file size and the
 * last good page, and finally walks backwards to give the good pages their ends. Errors are kept
 * as text in the table or the page, so one bad offset does not stop the rest from being listed.
 * Building lays the pages end to end behind a table of full size, which gives the rising offsets
 * that reading asks for.
 */
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

// Assembled byte by byte, so the result depends neither on the machine's byte order nor on the
// alignment of p.
uint32_t Le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void PutLe32(uint8_t *p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(value >> (8 * i));
}

std::string Number(uint64_t value)
{
    return std::to_string(value);
}

}  // namespace

bool IsDcx(const uint8_t *head, size_t size)
{
    return size >= 4 && Le32(head) == dcxId;
}

DcxTable ParseDcxTable(const uint8_t *head, size_t headSize, uint64_t fileSize)
{
    DcxTable table;
    if (!IsDcx(head, headSize)) {
        table.error = "not a DCX file (no id 987654321 at its start)";
        return table;
    }
    // What the file holds of the table may be less than what the head was given.
    size_t available = fileSize < headSize ? (size_t)fileSize : headSize;
    std::vector<uint32_t> offsets;
    bool ended = false;
    for (size_t at = 4; offsets.size() < (size_t)dcxMaxPages; at += 4) {
        // An entry that is only partly there is not read; ended stays false and the table is
        // reported as cut short.
        if (at + 4 > available)
            break;
        uint32_t offset = Le32(head + at);
        if (offset == 0) {
            ended = true;
            break;
        }
        offsets.push_back(offset);
    }
    // The position just after the last offset taken, where the end mark belongs: 4 + 4 × 3 = 16
    // for three pages.
    size_t terminator = 4 + 4 * offsets.size();
    // With all 1023 offsets used the loop stops before looking at the end mark, so entry 1024, at
    // byte 4096, is checked here if the head reaches that far.
    if (!ended && offsets.size() == (size_t)dcxMaxPages && terminator + 4 <= available) {
        if (Le32(head + terminator) == 0)
            ended = true;
        else
            table.error = "the page table does not end within " + Number(dcxMaxPages) +
                          " pages; the offsets after page " + Number(dcxMaxPages) +
                          " are left out";
    } else if (!ended) {
        table.error = "the page table is cut short: the file ends at byte " +
                      Number(fileSize) + ", before the 0 that ends the table";
    }
    // The table's own bytes, its end mark included when there is one.
    uint64_t tableEnd = terminator + (ended ? 4 : 0);
    // Reached with no error when the very first entry is 0. A table cut short before its first
    // offset keeps the message it has.
    if (offsets.empty() && table.error.empty())
        table.error = "the DCX file lists no page";

    // previous points into this vector, so the room for every page is reserved first; a
    // reallocation would leave the pointer dangling.
    table.pages.reserve(offsets.size());
    const DcxPage *previous = nullptr;  // the last page that keeps its bytes (no reallocation)
    for (size_t i = 0; i < offsets.size(); ++i) {
        DcxPage page;
        page.number = (int)i + 1;
        page.offset = offsets[i];
        if (page.offset < tableEnd) {
            page.error = "its offset " + Number(page.offset) +
                         " lies inside the page table (which ends at byte " + Number(tableEnd) +
                         ")";
        } else if (page.offset >= fileSize) {
            page.error = "its offset " + Number(page.offset) +
                         " lies beyond the end of the file (" + Number(fileSize) + " bytes)";
        } else if (previous && page.offset == previous->offset) {
            page.error = "it starts where page " + Number(previous->number) +
                         " starts (offset " + Number(page.offset) + "): the pages overlap";
        } else if (previous && page.offset < previous->offset) {
            page.error = "its offset " + Number(page.offset) + " comes before page " +
                         Number(previous->number) + "'s (" + Number(previous->offset) +
                         "): the offsets are out of order";
        }
        table.pages.push_back(page);
        // Bad pages are not compared against, so one stray offset does not condemn those after it.
        // With offsets 4100, 9000, 5000 and 12000 in a file of 20000 bytes, page 3 is out of
        // order, and page 4 is measured against 9000 and kept.
        if (table.pages.back().ok())
            previous = &table.pages.back();
    }
    // Each page ends where the next one that keeps its bytes starts.
    uint64_t end = fileSize;
    // Going backwards, end holds the start of the nearest good page behind. In the same example
    // page 4 ends at 20000, page 2 at 12000, past the rejected page 3, and page 1 at 9000. Good
    // offsets strictly rise, so no good page is empty.
    for (size_t i = table.pages.size(); i-- > 0;) {
        DcxPage &page = table.pages[i];
        if (!page.ok())
            continue;
        page.end = end;
        end = page.offset;
    }
    return table;
}

bool BuildDcxTable(const std::vector<uint64_t> &pageSizes, std::vector<uint8_t> *table,
                   FileFailure *failure)
{
    if (pageSizes.empty())
        return FailOutput(failure, "a DCX file needs at least one page");
    if (pageSizes.size() > (size_t)dcxMaxPages)
        return FailOutput(failure, "a DCX file holds at most " + Number(dcxMaxPages) + " pages, not " +
                                   Number(pageSizes.size()));
    // The zeros also serve as the end mark: with at most 1023 pages, at least the last of the 1024
    // entries stays 0.
    table->assign(dcxTableBytes, 0);
    PutLe32(table->data(), dcxId);
    uint64_t offset = dcxTableBytes;
    for (size_t i = 0; i < pageSizes.size(); ++i) {
        // An empty page would share its offset with the next one, which ParseDcxTable reports as
        // an overlap.
        if (pageSizes[i] == 0)
            return FailOutput(failure, "page " + Number(i + 1) + " is empty");
        // Just the start of a page has to fit 32 bits, so the last page may run past 4 GiB. Sizes
        // of 1000 and 500 give offsets 4100 and 5100.
        if (offset > UINT32_MAX)
            return FailOutput(failure, "page " + Number(i + 1) + " would start at byte " + Number(offset) +
                                       ", beyond what a DCX offset holds (32 bits)");
        PutLe32(table->data() + 4 + 4 * i, (uint32_t)offset);
        offset += pageSizes[i];
    }
    return true;
}
