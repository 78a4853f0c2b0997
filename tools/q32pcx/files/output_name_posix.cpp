// The limits of output names, natively: the longest file name the directory takes.
#include "tools/q32pcx/files/output_name.h"
#include "tools/q32pcx/files/output_name_platform.h"

#include <unistd.h>


namespace {

// The longest file name the output's directory takes; 255 when it cannot say. Asked
// once for the directory of a run of outputs.
size_t NameMaxIn(const OutputPlace &place)
{
    thread_local std::string last;
    thread_local size_t lastLongest = fileNameMax;
    std::string directory = place.directory.empty() ? std::string(".") : place.directory;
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

std::string OutputNameTooLong(const OutputPlace &place)
{
    size_t name = place.name.size();
    size_t longest = NameMaxIn(place);
    if (name > longest)
        return "its name is too long (" + std::to_string(name) + " bytes; the longest is " +
               std::to_string(longest) + ")";
    return std::string();
}
