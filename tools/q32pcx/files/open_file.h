// A file opened for reading as fopen(path, "rb") opens it (natively a path of any
// length, long_path.h); on Windows shared for
// deletion too, so that a temporary being read (a spooled input, a scratch output) can
// still be removed by the console control handler: it goes once closed. nullptr when
// it cannot be opened, the reason left for LastSystemErrorCode (system_error.h).
#pragma once

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include "host/long_path.h"
#endif

inline FILE *OpenForReading(const char *path)
{
#ifdef _WIN32
    HANDLE handle = CreateFileA(path, GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    int fd = _open_osfhandle((intptr_t)handle, _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE *file = _fdopen(fd, "rb");
    if (!file)
        _close(fd);
    return file;
#else
    int fd = LongOpen(path, O_RDONLY | O_CLOEXEC);  // a path of any length
    FILE *file = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (fd >= 0 && !file)
        close(fd);
    return file;
#endif
}

// An open descriptor (an input's, native only: input_source.h) as a stream for reading,
// from where it stands; nullptr when it cannot be made (the descriptor is closed then).
inline FILE *OpenDescriptor(int descriptor)
{
#ifdef _WIN32
    (void)descriptor;
    return nullptr;
#else
    FILE *file = fdopen(descriptor, "rb");
    if (!file)
        close(descriptor);
    return file;
#endif
}

// Closes such a descriptor unused; -1 is none.
inline void CloseDescriptor(int descriptor)
{
#ifndef _WIN32
    if (descriptor >= 0)
        close(descriptor);
#else
    (void)descriptor;
#endif
}

// Bytes in memory as a stream for reading (fmemopen, native only); the bytes must outlive
// it. nullptr when it cannot be made, and on Windows.
inline FILE *OpenBytes(const void *data, size_t size)
{
#ifdef _WIN32
    (void)data, (void)size;
    return nullptr;
#else
    return fmemopen(const_cast<void *>(data), size, "rb");
#endif
}
