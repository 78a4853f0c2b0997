// The text of a system error, for the host and the tool alike (header only: the readers
// the fuzz targets build take it without the host).
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

// The text of a system error: natively an errno; on Windows a code of GetLastError, or
// minus an errno of the C runtime.
inline std::string HostSystemErrorText(int code)
{
#ifdef _WIN32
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
#else
    return std::strerror(code);
#endif
}

// The reason for the call on this thread that just failed; never 0. Natively errno; on
// Windows GetLastError() when set, else minus errno.
inline int HostLastSystemErrorCode()
{
#ifdef _WIN32
    DWORD code = GetLastError();
    if (code != 0 && code <= 0x7FFFFFFF)
        return (int)code;
    return errno ? -errno : -EIO;
#else
    return errno ? errno : EIO;
#endif
}

// Its text.
inline std::string HostLastSystemError()
{
    return HostSystemErrorText(HostLastSystemErrorCode());
}
