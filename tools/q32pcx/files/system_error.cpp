#include "tools/q32pcx/files/system_error.h"

std::string LastSystemError()
{
    return SystemErrorText(LastSystemErrorCode());
}

void ClearSystemError()
{
    ForgetSystemError();
}

bool SystemErrorSet()
{
#ifdef _WIN32
    return GetLastError() != 0;
#else
    return errno != 0;
#endif
}
