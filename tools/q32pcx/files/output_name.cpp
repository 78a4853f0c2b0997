// The temporary's name cut to keep the limits of output names; the limits themselves
// are each platform's (output_name_posix.cpp, output_name_win32.cpp).
#include "tools/q32pcx/files/output_name.h"

#include "tools/q32pcx/files/output_name_platform.h"

std::string TemporaryNameFor(const OutputPlace &place, const std::string &random)
{
    std::string name = place.name;
    std::string tail = ".q32pcx-" + random + ".tmp";
    size_t room = TemporaryNameRoom(place.path(), name.size());  // for the temporary's file name
    if (room < 1 + tail.size())
        return std::string();
    room -= 1 + tail.size();
    if (name.size() > room)
        name.resize(CharacterStart(name, room));
    return place.directory + "." + name + tail;
}
