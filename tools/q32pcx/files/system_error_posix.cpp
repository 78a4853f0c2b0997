// The system's reason for a failed call, natively: errno.
#include "tools/q32pcx/files/system_error.h"

void ForgetSystemError()
{
    errno = 0;
}

int LastWriteErrorCode()
{
    return LastSystemErrorCode();
}

bool IsDiskFull(int code)
{
    return code == ENOSPC;
}

bool WriteAll(const void *data, size_t size, FILE *file)
{
    ForgetSystemError();
    return std::fwrite(data, 1, size, file) == size;
}

bool SystemErrorSet()
{
    return errno != 0;
}
