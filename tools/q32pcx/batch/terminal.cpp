// The terminal the tool draws on.
#include "tools/q32pcx/batch/terminal.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

int TerminalColumns(int fd)
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE console = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (GetConsoleScreenBufferInfo(console, &info)) {
        int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0)
            return columns;
    }
#else
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
#endif
    if (const char *text = std::getenv("COLUMNS")) {
        char *end = nullptr;
        long columns = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && columns > 0 && columns <= 10000)
            return (int)columns;
    }
    return 80;
}

namespace {

int Environment(const char *name, int fallback)
{
    if (const char *text = std::getenv(name)) {
        char *end = nullptr;
        long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value > 0 && value <= 10000)
            return (int)value;
    }
    return fallback;
}

}  // namespace

TerminalSize TerminalSizeOf(int fd)
{
    TerminalSize size;
    size.columns = TerminalColumns(fd);
    size.rows = Environment("LINES", 24);
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE console = GetStdHandle(fd == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (GetConsoleScreenBufferInfo(console, &info) && info.srWindow.Bottom >= info.srWindow.Top)
        size.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
#else
    struct winsize window;
    if (ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_row > 0) {
        size.rows = window.ws_row;
        size.pixelWidth = window.ws_xpixel;
        size.pixelHeight = window.ws_ypixel;
    }
#endif
    return size;
}

bool DumbTerminal()
{
    const char *term = std::getenv("TERM");
    return term && std::strcmp(term, "dumb") == 0;
}

bool TerminalTakesEscapes()
{
    const char *noColor = std::getenv("NO_COLOR");
    return !(noColor && *noColor) && !DumbTerminal();
}

bool IsTerminal(int fd)
{
#ifdef _WIN32
    return _isatty(fd) != 0;
#else
    return isatty(fd) != 0;
#endif
}
