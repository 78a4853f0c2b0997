// The progress bars of `convert` on stderr: one file's rows, and a batch's files. Both
// share one line of the terminal, fitted to its width (long names shortened), so that
// it never wraps: "3/15 photos/a.pcx [##########..........]  50%".
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// The line of a bar: "PREFIX NAME [BAR] PCT%", within columns - 1 cells (the last one
// would wrap on some terminals). The bar narrows first, then the name loses its middle
// ("long...name"); on a very narrow terminal only the prefix and the percentage are left.
// Bytes of the name that are not UTF-8, and control characters, are shown as '?'.
std::string ProgressLine(const std::string &prefix, const std::string &name, int percent,
                         int columns);
// The terminal cells a UTF-8 text takes (wide East Asian characters two, combining marks
// none).
size_t TerminalWidth(const std::string &text);

// A file's bar, drawn only when enabled (stderr is a terminal and --quiet not given)
// and only once a conversion has run for a moment, so that small files print nothing.
// Within a batch it starts with the batch's position ("3/15").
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

// The bar of a batch: how many of its files are done, drawn once the batch has run for
// a moment. Between files it shows the last file done; during one, that file's own bar
// shows the file's position instead.
class BatchProgress {
public:
    BatchProgress(bool enabled, size_t total);
    ~BatchProgress() { Clear(); }
    BatchProgress(const BatchProgress &) = delete;
    BatchProgress &operator=(const BatchProgress &) = delete;

    // The file at index (0-based) starts here: its own bar shows "index+1/total".
    void Starting(size_t index);
    // One more file is done; the bar shows it.
    void Done(const std::string &name);
    // Draws the bar when it is due, files done or not (the wait for a long one).
    void Refresh();
    // Takes the bar off the line (before messages are printed); the next Done redraws it.
    void Clear();

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    size_t total_, done_ = 0;
    bool shown_ = false;
    std::string last_;  // the name of the last file done
    Clock::time_point start_, drawn_;
};

// Clears a bar left on the screen; safe in a signal handler, so that a program killed
// mid-conversion leaves the shell a clean line.
void ClearProgressFromSignal();
