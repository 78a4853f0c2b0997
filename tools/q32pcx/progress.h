// The progress bar of a conversion on stderr.
#pragma once

#include <chrono>
#include <string>

// A bar on stderr, drawn only when enabled (stderr is a terminal and --quiet not given)
// and only once a conversion has run for a moment, so that small files print nothing.
class Progress {
public:
    Progress(bool enabled, const std::string &name, int rows);
    ~Progress() { Clear(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void Step();
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    std::string name_;
    int rows_;
    int done_ = 0;
    bool shown_ = false;
    Clock::time_point start_, drawn_;
};

// Clears a bar left on the screen; safe in a signal handler, so that a program killed
// mid-conversion leaves the shell a clean line.
void ClearProgressFromSignal();
