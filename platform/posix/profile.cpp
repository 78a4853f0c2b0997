// GetProfileIntA / GetProfileStringA over a win.ini-style file, read afresh on
// every call (a missing file gives the defaults). Section and key names are
// case-insensitive; a value is trimmed and loses one pair of enclosing quotes.
// Lines starting with ';' are comments.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "internal.h"

namespace {

struct ProfileState {
    std::string path;  // empty: the default path
    bool chosen = false;
};

ProfileState profile;

std::string ProfilePath()
{
    if (profile.chosen)
        return profile.path;
    if (const char *path = std::getenv("Q32_WININI"); path && *path)
        return path;
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.q32pcx/win.ini";
    return std::string();
}

std::string Trim(const std::string &text)
{
    size_t first = 0, last = text.size();
    while (first < last && std::isspace((unsigned char)text[first]))
        ++first;
    while (last > first && std::isspace((unsigned char)text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

bool SameName(const std::string &a, const char *b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return i == a.size() && !b[i];
}

std::string Unquote(const std::string &value)
{
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        return value.substr(1, value.size() - 2);
    return value;
}

// The value of key in section, if the file has it.
bool FindValue(const char *section, const char *key, std::string &value)
{
    std::string path = ProfilePath();
    if (path.empty())
        return false;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bool inSection = false, found = false;
    std::string line;
    int c;
    do {
        c = std::fgetc(file);
        if (c != '\n' && c != EOF) {
            line += (char)c;
            continue;
        }
        std::string text = Trim(line);
        line.clear();
        if (text.empty() || text[0] == ';')
            continue;
        if (text[0] == '[') {
            size_t close = text.find(']');
            inSection = close != std::string::npos && SameName(Trim(text.substr(1, close - 1)), section);
            continue;
        }
        size_t equals = text.find('=');
        if (inSection && equals != std::string::npos && SameName(Trim(text.substr(0, equals)), key)) {
            value = Unquote(Trim(text.substr(equals + 1)));
            found = true;
        }
    } while (c != EOF && !found);
    std::fclose(file);
    return found;
}

}  // namespace

// The leading decimal number of the value (0 when it has none); the default
// only when the key is absent or empty.
UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue)
{
    std::string value;
    if (!section || !key || !FindValue(section, key, value) || value.empty())
        return (UINT)defaultValue;
    const char *c = value.c_str();
    bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        ++c;
    uint32_t number = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
        number = number * 10 + (uint32_t)(*c - '0');
    return negative ? 0u - number : number;
}

// Copies at most size - 1 characters and a NUL; returns the count copied. The
// default loses its trailing blanks, as on Win32.
DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size)
{
    if (!out || size == 0)
        return 0;
    std::string value;
    if (!section || !key || !FindValue(section, key, value)) {
        value = defaultValue ? defaultValue : "";
        while (!value.empty() && value.back() == ' ')
            value.pop_back();
    }
    int room = size > 0x7FFFFFFF ? 0x7FFFFFFF : (int)size;
    return (DWORD)platform::CopyText(value.c_str(), out, room);
}

void PlatformSetProfilePath(const char *path)
{
    profile.chosen = path != nullptr;
    profile.path = path ? path : "";
}
