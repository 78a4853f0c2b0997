// The terminal, natively.
#include "tools/q32pcx/batch/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

int WindowColumns(int fd)
{
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

bool IsTerminal(int fd)
{
    return isatty(fd) != 0;
}

bool WriteFromSignal(int fd, const void *data, unsigned size)
{
    return write(fd, data, size) >= 0;
}
