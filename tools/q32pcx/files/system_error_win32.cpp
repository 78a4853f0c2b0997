// The system's reason for a failed call on Windows: GetLastError() when the system gave
// one, else the C runtime's errno.
#include "tools/q32pcx/files/system_error.h"

#include <windows.h>

void ForgetSystemError()
{
    errno = 0;
    SetLastError(0);
}

int LastWriteErrorCode()
{
    if (GetLastError() == 0 && (errno == 0 || errno == EINVAL))
        return -ENOSPC;
    return LastSystemErrorCode();
}

bool IsDiskFull(int code)
{
    return code == -ENOSPC || code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL;
}

bool WriteAll(const void *data, size_t size, FILE *file)
{
    ForgetSystemError();
    if (std::fwrite(data, 1, size, file) == size)
        return true;
    // A write the system cut short (no room left, a size limit) fails with no reason
    // given. Asked again it gives one; if not, what Microsoft's C runtime says of a
    // short write: no space left.
    if (GetLastError() == 0) {
        std::fwrite(data, 1, size, file);
        if (GetLastError() == 0)
            errno = ENOSPC;
    }
    return false;
}

bool SystemErrorSet()
{
    return GetLastError() != 0;
}
