#include "tools/q32pcx/files/path_name.h"

size_t BaseNameStart(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

size_t ExtensionStart(const std::string &path)
{
    size_t dot = path.rfind('.');
    return dot == std::string::npos || dot < BaseNameStart(path) ? path.size() : dot;
}

OutputPlace PlaceOf(const std::string &path)
{
    size_t base = BaseNameStart(path);
    return {path.substr(0, base), path.substr(base)};
}
