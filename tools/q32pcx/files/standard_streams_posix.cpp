// The standard streams' guard, natively.
#include "tools/q32pcx/files/standard_streams_platform.h"

#include <fcntl.h>
#include <unistd.h>

bool StandardStreamIsClosed(int fd)
{
    return fcntl(fd, F_GETFD) < 0;
}

void OpenStandardStreamOnNull(int fd)
{
    // The lowest free number: fd itself, the streams below it being open already.
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
    }
}
