// libtiff on the tool's stdio files.
#if defined(Q32PCX_WITH_TIFF)

#include "tools/q32pcx/formats/tiff/tiff_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "tools/q32pcx/files/file_position.h"
#include "tools/q32pcx/files/system_error.h"
#include "tools/q32pcx/image/image_formats.h"

namespace {

// Lets libtiff read and write a stdio stream through client callbacks, and reduces its messages to
// one stored failure. Open passes the FILE * as libtiff's client handle, so reading, writing,
// seeking and sizing all move the same stream position. OnError keeps the first message, which
// Close and failure() consult later. Close ends libtiff's side before the stream's, because the
// last flush still writes through the callbacks.
tsize_t ReadProc(thandle_t handle, tdata_t data, tsize_t size)
{
    return (tsize_t)fread(data, 1, (size_t)size, (FILE *)handle);
}

tsize_t WriteProc(thandle_t handle, tdata_t data, tsize_t size)
{
    return (tsize_t)fwrite(data, 1, (size_t)size, (FILE *)handle);
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    FILE *file = (FILE *)handle;
    // libtiff's toff_t is unsigned, so a step backwards arrives wrapped round; the signed cast
    // makes it negative again. With SEEK_CUR at position 100, an offset of -8 gives 92.
    int64_t target = (int64_t)offset;
    if (whence == SEEK_CUR)
        target += StreamPosition(file);
    else if (whence == SEEK_END) {
        if (!SeekStream(file, 0, SEEK_END))
            return (toff_t)-1;
        target += StreamPosition(file);
    }
    if (target < 0 || !SeekFileTo(file, (uint64_t)target))
        return (toff_t)-1;
    return (toff_t)target;
}

int CloseProc(thandle_t)
{
    return 0;  // the file is TiffFile's
}

toff_t SizeProc(thandle_t handle)
{
    FILE *file = (FILE *)handle;
    int64_t here = StreamPosition(file);
    toff_t size = SeekProc(handle, 0, SEEK_END);
    // Measuring moved the stream to its end, so the earlier position is put back, or the start
    // when it could not be told.
    SeekFileTo(file, (uint64_t)(here < 0 ? 0 : here));
    return size == (toff_t)-1 ? 0 : size;
}

int MapProc(thandle_t, tdata_t *, toff_t *)
{
    return 0;
}

void UnmapProc(thandle_t, tdata_t, toff_t) {}

}  // namespace

int TiffFile::OnError(TIFF *, void *self, const char *module, const char *format, va_list args)
{
    auto *tiff = (TiffFile *)self;
    (void)module;
    if (!tiff->failure_.message.empty())
        return 1;  // the first says what went wrong; the rest follow from it
    // A write the system refused libtiff takes for a size it cannot reach ("Maximum TIFF
    // file size exceeded"): the system's reason, while it is still the last one, says why.
    if (tiff->failure_.kind == FailureKind::Output && tiff->file_ && ferror(tiff->file_)) {
        tiff->WriteFailed("write error: ");
        return 1;
    }
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    tiff->failure_.message = text;
    return 1;
}

int TiffFile::OnWarning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;  // unknown tags and the like: nothing the conversion needs
}

bool TiffFile::Open(FILE *file, const char *mode)
{
    file_ = file;
    // Set before libtiff is opened, since OnError may run during the open and looks at the kind.
    failure_.kind = mode[0] == 'w' ? FailureKind::Output : FailureKind::Input;
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options) {
        failure_.message = "out of memory";
        return false;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tiffMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, this);
    std::string fullMode = std::string(mode) + "m";  // no mapping: the procedures read
    tiff_ = TIFFClientOpenExt("TIFF", fullMode.c_str(), (thandle_t)file, ReadProc, WriteProc, SeekProc,
                              CloseProc, SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tiff_ && failure_.message.empty())
        failure_.message = "libtiff cannot open it";
    return tiff_ != nullptr;
}

bool TiffFile::Close()
{
    bool ok = true;
    if (tiff_) {
        // TIFFClose returns nothing, so the flush comes first and its errors are seen in the
        // stored message.
        TIFFFlush(tiff_);
        ok = failure_.message.empty();
        TIFFClose(tiff_);
        tiff_ = nullptr;
    }
    if (file_) {
        if (ferror(file_) && failure_.message.empty())
            WriteFailed("write error: ");
        // fclose stands first in the chain so that it runs whatever went before. The message is
        // tested again because TIFFClose may have reported an error after ok was set.
        ok = fclose(file_) == 0 && ok && failure_.message.empty();
        if (!ok && failure_.message.empty())
            WriteFailed("write error: ");
        file_ = nullptr;
    }
    return ok;
}

void TiffFile::WriteFailed(const char *before)
{
    int code = LastWriteErrorCode();
    failure_.message = before + SystemErrorText(code);
    failure_.diskFull = IsDiskFull(code);
}

FileFailure TiffFile::failure() const
{
    // A copy, so the stored first message stays as it was. While the file is open, a stream error
    // takes precedence over libtiff's message; once Close has cleared file_, the stored one is
    // told.
    FileFailure told = failure_;
    if (file_ && ferror(file_))
        told.message = std::string("read or write error: ") + strerror(errno);
    else if (told.message.empty())
        told.message = "libtiff failed";
    return told;
}

#endif  // Q32PCX_WITH_TIFF
