// The system's reason as text, the same on either platform.
#include "tools/q32pcx/files/system_error.h"

std::string LastSystemError()
{
    return SystemErrorText(LastSystemErrorCode());
}

void ClearSystemError()
{
    ForgetSystemError();
}
