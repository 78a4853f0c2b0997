// The system's reason for a failed call on Windows: GetLastError() when the system gave
// one, else the C runtime's errno.
#include "tools/q32pcx/files/system_error.h"

#include <windows.h>

void ForgetSystemError()
{
    errno = 0;
    SetLastError(0);
}

int LastSystemErrorCode()
{
    DWORD code = GetLastError();
    if (code != 0 && code <= 0x7FFFFFFF)
        return (int)code;
    return errno ? -errno : -EIO;
}

int LastWriteErrorCode()
{
    if (GetLastError() == 0 && (errno == 0 || errno == EINVAL))
        return -ENOSPC;
    return LastSystemErrorCode();
}

std::string SystemErrorText(int code)
{
    if (code < 0)
        return std::strerror(-code);
    char text[256];
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, (DWORD)code, 0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == '.' || text[length - 1] == ' '))
        --length;
    if (length == 0)
        return "system error " + std::to_string(code);
    return std::string(text, length);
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
