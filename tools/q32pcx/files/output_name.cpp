// The limits of output names, and the temporary's name cut to keep them.
#include "tools/q32pcx/files/output_name.h"

#include "tools/q32pcx/files/path_name.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr size_t nameMax = 255;

#ifdef _WIN32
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

// The start of the character at or before cut (a double-byte code page's pair stays whole).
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
#else
size_t CharacterStart(const std::string &name, size_t cut)
{
    while (cut > 0 && ((unsigned char)name[cut] & 0xC0) == 0x80)
        --cut;  // not inside a UTF-8 character
    return cut;
}

// The longest file name the output's directory takes; 255 when it cannot say. Asked
// once for the directory of a run of outputs.
size_t NameMaxIn(const std::string &path)
{
    thread_local std::string last;
    thread_local size_t lastLongest = nameMax;
    size_t base = BaseNameStart(path);
    std::string directory = base == 0 ? std::string(".") : path.substr(0, base);
    if (last.empty() || directory != last) {
        long longest = pathconf(directory.c_str(), _PC_NAME_MAX);
        lastLongest = longest > 0 ? (size_t)longest : nameMax;
        last = directory;
    }
    return lastLongest;
}
#endif

}  // namespace

std::string OutputNameTooLong(const std::string &path)
{
    size_t name = path.size() - BaseNameStart(path);
#ifdef _WIN32
    if (name > nameMax)
        return "its name is too long (" + std::to_string(name) + " characters; the longest is " +
               std::to_string(nameMax) + ")";
    size_t whole = FullPathLength(path);
    if (whole > pathMax)
        return "its path is too long (" + std::to_string(whole) +
               " characters with its directory; Windows takes at most " +
               std::to_string(pathMax) + ")";
#else
    size_t longest = NameMaxIn(path);
    if (name > longest)
        return "its name is too long (" + std::to_string(name) + " bytes; the longest is " +
               std::to_string(longest) + ")";
#endif
    return std::string();
}

std::string TemporaryNameFor(const std::string &path, const std::string &random)
{
    size_t base = BaseNameStart(path);
    std::string name = path.substr(base);
    std::string tail = ".q32pcx-" + random + ".tmp";
    size_t room = nameMax;  // for the temporary's file name
#ifdef _WIN32
    size_t whole = FullPathLength(path);
    size_t directory = whole > name.size() ? whole - name.size() : 0;
    if (directory >= pathMax)
        return std::string();
    if (pathMax - directory < room)
        room = pathMax - directory;
#endif
    if (room < 1 + tail.size())
        return std::string();
    room -= 1 + tail.size();
    if (name.size() > room)
        name.resize(CharacterStart(name, room));
    return path.substr(0, base) + "." + name + tail;
}
