// The terminal on Windows: the console.
#include "tools/q32pcx/batch/terminal.h"

#include <io.h>
#include <windows.h>

// Reads the console's visible window, not its larger scroll buffer. Descriptor 1 means standard
// output, any other standard error. When the stream is no console, *size keeps the caller's values
// and the width is 0; pixel sizes are never filled in.
void WindowSize(int fd, TerminalSize *size)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE console = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (GetConsoleScreenBufferInfo(console, &info) && info.srWindow.Bottom >= info.srWindow.Top)
        size->rows = info.srWindow.Bottom - info.srWindow.Top + 1;
}

int WindowColumns(int fd)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE console = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (GetConsoleScreenBufferInfo(console, &info)) {
        // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
        int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0)
            return columns;
    }
    return 0;
}

bool IsTerminal(int fd)
{
    return _isatty(fd) != 0;
}

bool WriteFromSignal(int fd, const void *data, unsigned size)
{
    return _write(fd, data, size) >= 0;
}

bool EnableTerminalEscapes()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode))
        return true;  // not a console (a pipe, a file): the bytes go as they are
    // Added to the mode just read, so the console's other output settings stay.
    return SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}
