// An input that cannot be sought in (standard input, a pipe, a FIFO, a device) copied to
// a nameless scratch file for the readers that seek. Its format is decided from its first
// bytes before anything is copied, and the copy goes no further than that format lets
// the image reach: a PCX file as far as its header's lines can encode (worst-case runs
// and the palette), a DCX file to the end of the page its table puts last, a PNG file to
// its last chunk, a binary PNM file to the end of its raster; never beyond 2 GB. What a
// stream holds beyond that is no part of its image, and is not read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/formats/formats.h"

// The most a stream is copied, whatever its format: what a file for the module can be.
constexpr uint64_t spoolLargest = hostLargestFile;

struct SpoolResult {
    HFILE file = HFILE_ERROR;  // the copy, positioned at its start; the caller closes it
    std::string path;          // a path that opens the copy while it is open
    Format format = Format::Unknown;
    uint64_t size = 0;         // bytes copied
    bool cut = false;          // the stream went on beyond the end of its image
};

// Copies stream. named: the format comes from the extension of name when the first
// bytes show none (a damaged file named for its format goes to its reader). False with
// *failure set for an empty stream, one whose first bytes are no image the tool reads (at
// once, nothing copied), a failed read or write, and a PNG or plain PNM stream longer
// than spoolLargest.
bool SpoolStream(FILE *stream, const std::string &name, bool named, SpoolResult *result,
                 FileFailure *failure);
