// The limits of output names on Windows: a file name of 255 characters, a whole path
// of 259.
#include "tools/q32pcx/files/output_name.h"
#include "tools/q32pcx/files/output_name_platform.h"

#include <windows.h>


namespace {

constexpr size_t pathMax = MAX_PATH - 1;

// The length of path made whole (drive, current directory): what the system's limit
// is about. Through the wide call, which has no limit of its own (the ANSI one fails
// past 259). The length of path itself when the system cannot say.
size_t FullPathLength(const std::string &path)
{
    int units = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (units <= 0)
        return path.size();
    std::wstring wide((size_t)units, L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], units);
    DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    return length > 0 ? length - 1 : path.size();
}

}  // namespace

size_t CharacterStart(const std::string &name, size_t cut)
{
    size_t start = 0;
    while (start < cut) {
        size_t next = start + (IsDBCSLeadByte((BYTE)name[start]) ? 2 : 1);
        if (next > cut)
            break;
        start = next;
    }
    return start;
}

size_t TemporaryNameRoom(const std::string &path, size_t nameSize)
{
    size_t whole = FullPathLength(path);
    size_t directory = whole > nameSize ? whole - nameSize : 0;
    if (directory >= pathMax)
        return 0;
    return pathMax - directory < fileNameMax ? pathMax - directory : fileNameMax;
}

std::string OutputNameTooLong(const OutputPlace &place)
{
    size_t name = place.name.size();
    if (name > fileNameMax)
        return "its name is too long (" + std::to_string(name) + " characters; the longest is " +
               std::to_string(fileNameMax) + ")";
    size_t whole = FullPathLength(place.path());
    if (whole > pathMax)
        return "its path is too long (" + std::to_string(whole) +
               " characters with its directory; Windows takes at most " +
               std::to_string(pathMax) + ")";
    return std::string();
}
