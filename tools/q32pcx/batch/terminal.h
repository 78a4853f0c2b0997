// What the tool asks of the terminal it draws on: its width, and whether it takes
// escapes.
#pragma once

// The width of the terminal on fd: its window size, else $COLUMNS, else 80.
int TerminalColumns(int fd);
// The size of the terminal on fd in cells and, where the terminal says, in pixels (0
// when it does not): its window size, else $COLUMNS and $LINES, else 80 x 24.
struct TerminalSize {
    int columns = 80, rows = 24;
    int pixelWidth = 0, pixelHeight = 0;
};
TerminalSize TerminalSizeOf(int fd);
// Whether the terminal may be sent attributes (dim, underline) and screen control (the
// alternate screen, clearing): not with NO_COLOR set and not empty, nor with TERM=dumb.
bool TerminalTakesEscapes();
// TERM=dumb: a terminal that knows no escapes at all, not even erasing a line.
bool DumbTerminal();

// Each platform's half (terminal_posix.cpp, terminal_win32.cpp):
// true when the stream is a terminal;
bool IsTerminal(int fd);
// the width of the window of the terminal on fd as the system gives it, 0 when it does not.
int WindowColumns(int fd);
// The rows (and natively the pixels) of the window on fd into *size, where the system
// tells them; each platform's half.
void WindowSize(int fd, TerminalSize *size);
// the bytes written to fd with the system's own call, safe in a signal handler; false
// when the write fails.
bool WriteFromSignal(int fd, const void *data, unsigned size);
// Standard output made to take escape sequences: natively it does; on Windows a console
// is switched to virtual terminal sequences. false when it cannot be.
bool EnableTerminalEscapes();
