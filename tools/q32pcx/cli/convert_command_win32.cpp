// `convert`'s command on Windows.
#include "tools/q32pcx/cli/convert_command_platform.h"

bool InputReadableTwice(const std::string &in)
{
    return in != "-";
}
