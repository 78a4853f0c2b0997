// DCX: several PCX images ("pages") in one file, as fax and scanning software wrote
// them. The file starts with a table:
//
//   offset 0   uint32 LE  987654321 (bytes B1 68 DE 3A)
//   offset 4   uint32 LE  offset of page 1
//              ...        up to 1023 page offsets, the last one followed by 0
//
// Each page is a whole PCX file at its offset; it ends where the next page starts,
// the last one at the end of the file. Writers (ours included) reserve the whole
// table, 1024 entries, so the first page starts at 4100.
//
// A damaged or hostile table gets an answer per page: a page whose offset lies in the
// table or beyond the end of the file, or does not come after the page before it, is
// left out with the reason; every other page keeps its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/q32pcx/failure/failure.h"

constexpr uint32_t dcxId = 987654321;
constexpr int dcxMaxPages = 1023;
// The id and 1024 entries: the table as writers reserve it, and all a reader needs.
constexpr size_t dcxTableBytes = 4 + 4 * (dcxMaxPages + 1);
static_assert(dcxTableBytes == 4100, "id and 1024 offsets");

// True when the first bytes of a file are the DCX id.
bool IsDcx(const uint8_t *head, size_t size);

struct DcxPage {
    int number = 0;        // 1 for the first offset of the table
    uint64_t offset = 0;   // where the table says the page starts
    uint64_t end = 0;      // one past its last byte (when error is empty)
    std::string error;     // why the page has no bytes; empty for a page to read
    bool ok() const { return error.empty(); }
    uint64_t size() const { return end - offset; }
};

struct DcxTable {
    std::vector<DcxPage> pages;  // in the order of the table, good and bad
    std::string error;           // about the table as a whole; the pages are still listed
};

// Reads the table from the first bytes of a DCX file (head holds min(fileSize,
// dcxTableBytes) of them, or fewer when the file could not give more) and the size of
// the whole file.
DcxTable ParseDcxTable(const uint8_t *head, size_t headSize, uint64_t fileSize);

// The table of a DCX file whose pages, in order, have these sizes: dcxTableBytes bytes,
// the pages to follow it one after the other. False when there are no pages, more than
// dcxMaxPages, or an offset would not fit 32 bits (*failure: the output's).
bool BuildDcxTable(const std::vector<uint64_t> &pageSizes, std::vector<uint8_t> *table,
                   FileFailure *failure);
