// `convert`'s command, natively.
#include "tools/q32pcx/cli/convert_command_platform.h"

#include <sys/stat.h>

// A name stat fails on, such as a missing file, gives true; pipes and devices give false.
bool InputReadableTwice(const std::string &in)
{
    if (in == "-")
        return false;
    struct stat status;
    return stat(in.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}
