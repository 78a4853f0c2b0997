// The host's files and the path it shows the module, and the texts it converts.
#include "host/host.h"

#include <cstring>

#include "support/cp1252.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "host/long_path.h"
#include "platform/posix/hooks.h"
#endif

#ifdef _WIN32
HFILE HostOpenRead(const char *path)
{
    // As _lopen(OF_READ) opens it, with deletion and writing shared too: a temporary the
    // module reads can be removed (it goes once closed), and a nameless scratch file (a
    // spooled input) is read while its maker's handle, open for writing, keeps it.
    HANDLE file = CreateFileA(path, GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? HFILE_ERROR : (HFILE)(INT_PTR)file;
}

HFILE HostCreateFile(const char *path)
{
    return _lcreat(path, 0);
}

HFILE HostCreateNewFile(const char *path, int mode)
{
    (void)mode;  // the file's security is its directory's
    // CREATE_NEW fails on anything already there, a link included. Shared for deletion
    // only: whoever made it may remove it while it is still open (from a console
    // control handler, on another thread); it goes once its last handle is closed.
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    return file == INVALID_HANDLE_VALUE ? HFILE_ERROR : (HFILE)(INT_PTR)file;
}

void HostCloseFile(HFILE file)
{
    if (file != HFILE_ERROR)
        _lclose(file);
}

std::string HostDisplayPath(const char *path)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full)
        return path;
    return full;
}
#else
HFILE HostOpenRead(const char *path)
{
    int fd = LongOpen(path, O_RDONLY | O_CLOEXEC);
    return fd < 0 ? HFILE_ERROR : (HFILE)fd;
}

HFILE HostCreateFile(const char *path)
{
    int fd = LongOpen(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? HFILE_ERROR : (HFILE)fd;
}

HFILE HostCreateNewFile(const char *path, int mode)
{
    // O_EXCL refuses whatever is at path (a file, a FIFO, a dangling link): nothing
    // planted there is opened or written through.
    int fd = LongOpen(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t)mode);
    return fd < 0 ? HFILE_ERROR : (HFILE)fd;
}

void HostCloseFile(HFILE file)
{
    if (HostIsMemoryFile(file))
        PlatformCloseMemoryFile(file);
    else if (file != HFILE_ERROR)
        close(file);
}

// As Wine shows a Linux path: drive Z: for the root, backslashes, the ANSI code page.
std::string HostDisplayPath(const char *path)
{
    std::error_code failed;
    std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    std::string text = failed ? std::string(path) : absolute.lexically_normal().string();
    for (char &c : text)
        if (c == '/')
            c = '\\';
    if (!text.empty() && text[0] == '\\')
        text = "Z:" + text;
    return HostAnsiFromUtf8(text);
}
#endif

std::string HostUtf8FromAnsi(const char *text)
{
    // Each byte becomes at most three.
    std::string out(std::strlen(text) * 3 + 1, '\0');
    Cp1252ToUtf8(text, out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}

namespace {

// The Windows-1252 byte of a code point, 0 when it has none.
unsigned char AnsiOf(unsigned code)
{
    // What 0x80 to 0x9F stand for; 0 marks the five bytes without a character.
    static const unsigned short high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return (unsigned char)code;
    for (unsigned i = 0; i < 32; ++i)
        if (high[i] && high[i] == code)
            return (unsigned char)(0x80 + i);
    return 0;
}

}  // namespace

std::string HostAnsiFromUtf8(const std::string &text)
{
    std::string out;
    const unsigned char *p = (const unsigned char *)text.c_str();
    while (*p) {
        unsigned code;
        int extra;
        if (*p < 0x80) {
            code = *p;
            extra = 0;
        } else if ((*p & 0xE0) == 0xC0) {
            code = *p & 0x1Fu;
            extra = 1;
        } else if ((*p & 0xF0) == 0xE0) {
            code = *p & 0x0Fu;
            extra = 2;
        } else if ((*p & 0xF8) == 0xF0) {
            code = *p & 0x07u;
            extra = 3;
        } else {
            out += '?';
            ++p;
            continue;
        }
        ++p;
        bool valid = true;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            code = (code << 6) | (*p & 0x3Fu);
        }
        unsigned char byte = valid ? AnsiOf(code) : 0;
        out += byte ? (char)byte : '?';
    }
    return out;
}
