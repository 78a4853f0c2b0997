// The terminal, natively.
#include "tools/q32pcx/batch/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

// Asks the terminal driver for the window with TIOCGWINSZ. A failed call or a zero count means
// unknown: the width comes back as 0, and WindowSize leaves *size as the caller filled it.
int WindowColumns(int fd)
{
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

void WindowSize(int fd, TerminalSize *size)
{
    struct winsize window;
    if (ioctl(fd, TIOCGWINSZ, &window) == 0 && window.ws_row > 0) {
        size->rows = window.ws_row;
        size->pixelWidth = window.ws_xpixel;
        size->pixelHeight = window.ws_ypixel;
    }
}

bool IsTerminal(int fd)
{
    return isatty(fd) != 0;
}

bool WriteFromSignal(int fd, const void *data, unsigned size)
{
    return write(fd, data, size) >= 0;
}

bool EnableTerminalEscapes()
{
    return true;
}
