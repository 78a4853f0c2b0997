// Writing a DCX file: the module writes each page as a PCX file of its own (into a
// scratch file, since it seeks back in what it writes), and the pages are copied one
// after the other behind the table, which is written last, when their sizes are known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/q32pcx/failure/failure.h"

class DcxWriter {
public:
    // out: an open, empty file (the output's temporary); the caller closes it.
    explicit DcxWriter(HFILE out) : out_(out) {}

    // Reserves the table. Each step: false with *failure (the output's) when it fails.
    bool Begin(FileFailure *failure);
    // Copies a page the module wrote (the whole of page) behind the pages before it.
    bool AddPage(HFILE page, FileFailure *failure);
    // Writes the table of the pages added.
    bool Finish(FileFailure *failure);

private:
    HFILE out_;
    std::vector<uint64_t> sizes_;
};

// A scratch file for the module to write one page of w × h pixels into: in memory when
// the page is small enough.
HFILE CreatePageScratchFile(int width, int height, FileFailure *failure);
