// The limits of output names, natively: the longest file name the directory takes.
#include "tools/q32pcx/files/output_name.h"
#include "tools/q32pcx/files/output_name_platform.h"

#include <unistd.h>

#include "tools/q32pcx/files/path_name.h"

namespace {

// The longest file name the output's directory takes; 255 when it cannot say. Asked
// once for the directory of a run of outputs.
size_t NameMaxIn(const std::string &path)
{
    thread_local std::string last;
    thread_local size_t lastLongest = fileNameMax;
    size_t base = BaseNameStart(path);
    std::string directory = base == 0 ? std::string(".") : path.substr(0, base);
    if (last.empty() || directory != last) {
        long longest = pathconf(directory.c_str(), _PC_NAME_MAX);
        lastLongest = longest > 0 ? (size_t)longest : fileNameMax;
        last = directory;
    }
    return lastLongest;
}

}  // namespace

size_t CharacterStart(const std::string &name, size_t cut)
{
    while (cut > 0 && ((unsigned char)name[cut] & 0xC0) == 0x80)
        --cut;  // not inside a UTF-8 character
    return cut;
}

size_t TemporaryNameRoom(const std::string &, size_t)
{
    return fileNameMax;
}

std::string OutputNameTooLong(const std::string &path)
{
    size_t name = path.size() - BaseNameStart(path);
    size_t longest = NameMaxIn(path);
    if (name > longest)
        return "its name is too long (" + std::to_string(name) + " bytes; the longest is " +
               std::to_string(longest) + ")";
    return std::string();
}
