// The system's reason as text, the same on either platform.
#include "tools/q32pcx/files/system_error.h"

#include "host/system_errors.h"

std::string LastSystemError()
{
    return SystemErrorText(LastSystemErrorCode());
}

void ClearSystemError()
{
    ForgetSystemError();
}

// The host's reading of the system's reasons, so that its messages and the tool's agree.
int LastSystemErrorCode()
{
    return HostLastSystemErrorCode();
}

std::string SystemErrorText(int code)
{
    return HostSystemErrorText(code);
}

bool FailWrite(FileFailure *failure, int code, const std::string &before)
{
    FailOutput(failure, before + SystemErrorText(code));
    if (failure)
        failure->diskFull = IsDiskFull(code);
    return false;
}
