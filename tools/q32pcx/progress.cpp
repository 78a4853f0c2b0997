// The progress bar of a conversion on stderr.
#include "tools/q32pcx/progress.h"

#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define write _write
#else
#include <unistd.h>
#endif

namespace {

const char clearLine[] = "\r\033[K";

// Whether a bar is on the screen, read by the signal handler.
volatile std::sig_atomic_t barOnScreen = 0;

}  // namespace

Progress::Progress(bool enabled, const std::string &name, int rows)
    : enabled_(enabled), name_(name), rows_(rows), start_(Clock::now())
{
}

void Progress::Step()
{
    ++done_;
    if (!enabled_ || (done_ & 15) != 0)
        return;
    Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::milliseconds(400) ||
        now - drawn_ < std::chrono::milliseconds(100))
        return;
    drawn_ = now;
    shown_ = true;
    barOnScreen = 1;
    int percent = (int)((long long)done_ * 100 / rows_);
    int filled = percent * 30 / 100;
    std::string bar(filled, '#');
    bar.append(30 - filled, '.');
    std::fprintf(stderr, "\r%s [%s] %3d%%", name_.c_str(), bar.c_str(), percent);
    std::fflush(stderr);
}

void Progress::Clear()
{
    if (shown_)
        std::fputs(clearLine, stderr);
    shown_ = false;
    barOnScreen = 0;
}

void ClearProgressFromSignal()
{
    if (barOnScreen && write(2, clearLine, sizeof clearLine - 1) < 0)
        barOnScreen = 0;  // nothing more to do: the process ends
}
