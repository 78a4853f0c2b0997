// libtiff on a stdio file of the tool's: the client procedures, the per-allocation limit
// and the messages caught per file (libtiff's own handlers print on stderr).
#pragma once

#if defined(Q32PCX_WITH_TIFF)

#include <cstdio>
#include <string>

#include <tiffio.h>

#include "tools/q32pcx/failure/failure.h"

// The most libtiff may allocate at once for one file (a strip, a tile, a directory's
// arrays).
constexpr tmsize_t tiffMaxSingleAllocation = tmsize_t(256) << 20;

class TiffFile {
public:
    ~TiffFile() { Close(); }
    // mode: "r" or "w". Takes over file (closed on failure too). False with failure().
    bool Open(FILE *file, const char *mode);
    TIFF *get() const { return tiff_; }
    // Closes libtiff's side (a writer's last directory goes out) and then the file; false
    // with failure() when either fails.
    bool Close();
    // libtiff's first error message, or the system's for a failed read or write: an
    // input's for a file opened to read, an output's for one opened to write. Made when
    // asked for, since the stream's state is the system's at that moment.
    FileFailure failure() const;

private:
    static int OnError(TIFF *, void *self, const char *module, const char *format, va_list args);
    // The system's reason for the write that just failed, after before.
    void WriteFailed(const char *before);
    static int OnWarning(TIFF *, void *, const char *, const char *, va_list);

    FILE *file_ = nullptr;
    TIFF *tiff_ = nullptr;
    FileFailure failure_;  // its message empty until libtiff or the system fails
};

#endif  // Q32PCX_WITH_TIFF
