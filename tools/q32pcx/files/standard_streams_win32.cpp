// The standard streams' guard on Windows.
#include "tools/q32pcx/files/standard_streams_platform.h"

#include <cstdint>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

// No handle, or one the system does not know: a process started with the stream closed
// has either, depending on what started it.
bool StandardStreamIsClosed(int fd)
{
    intptr_t osHandle = _get_osfhandle(fd);
    if (osHandle == -1 || osHandle == -2 || osHandle == 0)  // -2: no console to give one
        return true;
    HANDLE handle = (HANDLE)osHandle;
    SetLastError(0);
    return GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE;
}

void OpenStandardStreamOnNull(int fd)
{
    int null = _open("NUL", _O_RDONLY | _O_BINARY);
    if (null >= 0 && null != fd) {
        _dup2(null, fd);
        _close(null);
    }
}
