// libtiff on a stdio file of the tool's: the client procedures, the per-allocation limit
// and the messages caught per file (libtiff's own handlers print on stderr).
#pragma once

#if defined(Q32PCX_WITH_TIFF)

#include <cstdio>
#include <string>

#include <tiffio.h>

// The most libtiff may allocate at once for one file (a strip, a tile, a directory's
// arrays).
constexpr tmsize_t tiffMaxSingleAllocation = tmsize_t(256) << 20;

class TiffFile {
public:
    ~TiffFile() { Close(); }
    // mode: "r" or "w". Takes over file (closed on failure too). False with error().
    bool Open(FILE *file, const char *mode);
    TIFF *get() const { return tiff_; }
    // Closes libtiff's side (a writer's last directory goes out) and then the file; false
    // with error() when either fails.
    bool Close();
    // libtiff's last error message, or the system's for a failed read or write.
    std::string error() const;

private:
    static int OnError(TIFF *, void *self, const char *module, const char *format, va_list args);
    static int OnWarning(TIFF *, void *, const char *, const char *, va_list);

    FILE *file_ = nullptr;
    TIFF *tiff_ = nullptr;
    std::string message_;
};

#endif  // Q32PCX_WITH_TIFF
