// The tool's standard streams, guarded at start and checked at the end.
#include "tools/q32pcx/files/standard_streams.h"

#include <cstdarg>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "tools/q32pcx/files/failure.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

bool closedAtStart[3];
int firstWriteError = 0;  // LastWriteErrorCode of the first failed write to standard output
bool failureTold = false;

#ifdef _WIN32
// No handle, or one the system does not know: a process started with the stream closed
// has either, depending on what started it.
bool IsClosed(int fd)
{
    intptr_t osHandle = _get_osfhandle(fd);
    if (osHandle == -1 || osHandle == -2 || osHandle == 0)  // -2: no console to give one
        return true;
    HANDLE handle = (HANDLE)osHandle;
    SetLastError(0);
    return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE;
}

void OpenOnNull(int fd)
{
    int null = _open("NUL", _O_RDONLY | _O_BINARY);
    if (null >= 0 && null != fd) {
        _dup2(null, fd);
        _close(null);
    }
}
#else
bool IsClosed(int fd)
{
    return fcntl(fd, F_GETFD) < 0;
}

void OpenOnNull(int fd)
{
    // The lowest free number: fd itself, the streams below it being open already.
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
    }
}
#endif

// Whether everything written to stream reached it; the system's reason of a failure
// left for LastWriteErrorCode.
bool Flushed(FILE *stream)
{
    ForgetSystemError();
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

void KeepWriteError()
{
    if (std::ferror(stdout) && firstWriteError == 0)
        firstWriteError = LastWriteErrorCode();
}

}  // namespace

void GuardStandardStreams()
{
    for (int fd = 0; fd < 3; ++fd) {
        closedAtStart[fd] = IsClosed(fd);
        if (closedAtStart[fd])
            OpenOnNull(fd);
    }
}

bool StandardStreamClosed(int fd)
{
    return fd >= 0 && fd < 3 && closedAtStart[fd];
}

void PrintOut(const char *format, ...)
{
    ForgetSystemError();
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
    KeepWriteError();
}

void PutOut(const char *text)
{
    ForgetSystemError();
    std::fputs(text, stdout);
    KeepWriteError();
}

void StandardOutputFailureTold()
{
    failureTold = true;
}

int FinishStandardStreams(int code)
{
    int failed = code == exitSuccess ? exitFileFailed : code;
    bool flushed = Flushed(stdout);
    if (!flushed && firstWriteError == 0)
        firstWriteError = LastWriteErrorCode();
    if (!flushed && !failureTold) {
        if (StandardStreamClosed(1))
            std::fputs("q32pcx: standard output is closed\n", stderr);
        else
            std::fprintf(stderr, "q32pcx: write error: %s (standard output)\n",
                         SystemErrorText(firstWriteError).c_str());
    }
    if (!flushed)
        code = failed;
    if (!Flushed(stderr))
        code = failed;
    return code;
}
