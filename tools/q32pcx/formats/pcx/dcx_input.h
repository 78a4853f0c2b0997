// The images of an input: a PCX file is one image, a DCX file one image per page of
// its table (recognised by its content, whatever its name). Each page reaches the
// module as a file of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/input_source.h"
#include "tools/q32pcx/files/path_name.h"

struct InputImage {
    std::string path;  // what is opened: the file, or the copy of standard input
    std::string name;  // how the user named it ("-" for standard input)
    int page = 0;      // 1 for a DCX file's first page; 0 for a file that is one image
    int pages = 0;     // the DCX file's pages, 0 for a file that is one image
    uint64_t offset = 0, size = 0;  // a page's bytes in the file
    std::string error;  // why the page has no bytes (from its table); empty otherwise

    // How messages name it: "scan.dcx" or "scan.dcx, page 2".
    std::string label() const;
};

// True when the file is a regular file that starts with the DCX id (false too when it
// cannot be read; a FIFO or a device is never read here).
bool IsDcxFile(const char *path);
// The same for a file the caller already knows to be a regular file.
bool StartsWithDcxId(const char *path);

// The images of the file at path (named name in messages), in order: one for a file
// that is no DCX file, else every page of its table, good and bad. False with *failure
// when a DCX file's table is damaged as a whole (cut short, no end, no page) or cannot
// be read; the pages it gives are listed all the same, and a table without any page
// gives one image with that error.
bool ListInputImages(const std::string &path, const std::string &name,
                     std::vector<InputImage> *images, FileFailure *failure);

// Hands the image to the module (qfPcxGetFileData): the file itself (bytes: its bytes
// as the input handed them over, taken; nullptr to open it here by its path), or the
// page as a window of the file. False when the page has no bytes, the file or window
// cannot be opened (*failure) or the module turns it down (its reports are left to
// collect).
bool IdentifyInputImage(const PcxModule &module, const InputImage &image, HostImage *host,
                        FileFailure *failure, InputSource *bytes = nullptr);

// The place of one page's output, from the place planned for the file's: "out/" and
// "scan.png" give "out/" and "scan-2.png" for page 2.
OutputPlace PageOutputPlace(const OutputPlace &place, int page);
