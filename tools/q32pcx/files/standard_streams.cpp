// The tool's standard streams, guarded at start and checked at the end.
#include "tools/q32pcx/files/standard_streams.h"

#include <cstdarg>
#include <cstdio>

#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/standard_streams_platform.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

// Recorded before the null device is opened, since afterwards the stream no longer looks closed.
bool closedAtStart[3];
int firstWriteError = 0;  // LastWriteErrorCode of the first failed write to standard output
bool failureTold = false;

// Whether everything written to stream reached it; the system's reason of a failure
// left for LastWriteErrorCode.
bool Flushed(FILE *stream)
{
    ForgetSystemError();
    // The stream's error flag is sticky: ferror still reports an earlier failed write when this
    // flush has nothing left to send.
    return std::fflush(stream) == 0 && !std::ferror(stream);
}

void KeepWriteError()
{
    // The flag stays set after one failure, so without the zero test each later call would put its
    // own code over the first reason.
    if (std::ferror(stdout) && firstWriteError == 0)
        firstWriteError = LastWriteErrorCode();
}

}  // namespace

void GuardStandardStreams()
{
    for (int fd = 0; fd < 3; ++fd) {
        closedAtStart[fd] = StandardStreamIsClosed(fd);
        if (closedAtStart[fd])
            OpenStandardStreamOnNull(fd);
    }
}

bool StandardStreamClosed(int fd)
{
    return fd >= 0 && fd < 3 && closedAtStart[fd];
}

void PrintOut(const char *format, ...)
{
    // Cleared first, so that a code kept below comes from this write and not from an earlier call.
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
    // Only a success turns into exitFileFailed; another status is kept.
    int failed = code == exitSuccess ? exitFileFailed : code;
    bool flushed = Flushed(stdout);
    // Buffered text may fail only at this flush, after PrintOut and PutOut saw no error.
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
    // Flushed last, so that a failure to deliver the message above counts too.
    if (!Flushed(stderr))
        code = failed;
    return code;
}
