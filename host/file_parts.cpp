// Scratch files and parts of files as files of their own: what a container of images
// (a DCX file's pages) needs, since the module reads a file from its start, seeks in it
// absolutely and looks for a palette at its end. Natively a small one is a memory file
// of the platform layer; a large one, and every one on Windows, a temporary file
// created exclusively under a random name that disappears when it is closed.
#include "host/host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/hooks.h"
#endif

namespace {

constexpr UINT copyChunk = 64 * 1024;
constexpr UINT transferError = (UINT)-1;
// What a file handed to the module can address: its positions are 32-bit LONGs.
constexpr uint64_t largestPart = INT32_MAX;

std::string RandomTag()
{
    static std::random_device device;
    static std::mt19937_64 generator(((uint64_t)device() << 32) ^ device());
    char text[17];
    uint64_t value = generator();
    for (int i = 0; i < 16; ++i)
        text[i] = "0123456789abcdef"[(value >> (4 * i)) & 0xF];
    text[16] = 0;
    return text;
}

#ifdef _WIN32
HFILE CreateTemporary(std::string *error)
{
    char directory[MAX_PATH];
    DWORD length = GetTempPathA(sizeof directory, directory);
    if (length == 0 || length >= sizeof directory) {
        *error = "no folder for temporary files";
        return HFILE_ERROR;
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string path = std::string(directory) + "q32pcx-" + RandomTag() + ".tmp";
        HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
        if (handle != INVALID_HANDLE_VALUE)
            return (HFILE)(INT_PTR)handle;
        if (GetLastError() != ERROR_FILE_EXISTS) {
            *error = "cannot create a temporary file (error " + std::to_string(GetLastError()) + ")";
            return HFILE_ERROR;
        }
    }
    *error = "cannot create a temporary file under a name of its own";
    return HFILE_ERROR;
}
#else
HFILE CreateTemporary(std::string *error)
{
    const char *directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory && *directory ? directory : "/tmp") +
                          "/q32pcx-" + RandomTag() + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    int fd = mkostemp(name.data(), O_CLOEXEC);  // O_EXCL: a name of its own
    if (fd < 0) {
        *error = std::string("cannot create a temporary file: ") + std::strerror(errno);
        return HFILE_ERROR;
    }
    unlink(name.data());  // gone once closed, whatever happens to the tool
    return (HFILE)fd;
}
#endif

// Copies size bytes from the current position of from to that of to.
bool CopyBytes(HFILE from, HFILE to, uint64_t size, std::string *error)
{
    std::vector<BYTE> buffer((size_t)(size < copyChunk ? size : copyChunk));
    while (size > 0) {
        UINT want = size < copyChunk ? (UINT)size : copyChunk;
        UINT got = _lread(from, buffer.data(), want);
        if (got == transferError || got == 0) {
            *error = got == 0 ? "the file ends early" : "cannot read the file";
            return false;
        }
        if (_lwrite(to, (LPCCH)buffer.data(), got) != got) {
            *error = "cannot write the copy";
            return false;
        }
        size -= got;
    }
    return true;
}

}  // namespace

HFILE HostCreateScratchFile(bool inMemory, std::string *error)
{
#ifndef _WIN32
    if (inMemory) {
        HFILE file = PlatformOpenMemoryFile(nullptr, 0);
        if (file == HFILE_ERROR)
            *error = "cannot open a file in memory";
        return file;
    }
#else
    (void)inMemory;
#endif
    return CreateTemporary(error);
}

HFILE HostMemoryFileOf(const void *data, size_t size)
{
#ifdef _WIN32
    (void)data, (void)size;
    return HFILE_ERROR;
#else
    return PlatformOpenMemoryFile(data, size);
#endif
}

bool HostIsMemoryFile(HFILE file)
{
#ifdef _WIN32
    (void)file;
    return false;
#else
    return file != HFILE_ERROR && PlatformIsMemoryFile(file);
#endif
}

HFILE HostOpenFilePart(const char *path, uint64_t offset, uint64_t size, uint64_t memoryLimit,
                       std::string *error)
{
    if (size == 0 || offset > largestPart || size > largestPart - offset) {
        *error = "the part (" + std::to_string(size) + " bytes at offset " +
                 std::to_string(offset) + ") is empty or lies beyond 2 GB";
        return HFILE_ERROR;
    }
    HFILE source = HostOpenRead(path);
    if (source == HFILE_ERROR) {
#ifdef _WIN32
        *error = "cannot open the file (error " + std::to_string(GetLastError()) + ")";
#else
        *error = std::string("cannot open the file: ") + std::strerror(errno);
#endif
        return HFILE_ERROR;
    }
    HFILE part = HFILE_ERROR;
    if (_llseek(source, (LONG)offset, FILE_BEGIN) != (LONG)offset)
        *error = "cannot seek to the part";
    else
        part = HostCreateScratchFile(size <= memoryLimit, error);
    if (part != HFILE_ERROR) {
        std::string why;
        if (!CopyBytes(source, part, size, &why) || _llseek(part, 0, FILE_BEGIN) != 0) {
            *error = "cannot copy the part (" + std::to_string(size) + " bytes at offset " +
                     std::to_string(offset) + "): " + (why.empty() ? "cannot seek" : why);
            HostCloseFile(part);
            part = HFILE_ERROR;
        }
    }
    HostCloseFile(source);
    return part;
}

bool HostAppendFile(HFILE from, HFILE to, uint64_t *size, std::string *error)
{
    LONG end = _llseek(from, 0, FILE_END);
    if (end < 0 || _llseek(from, 0, FILE_BEGIN) != 0) {
        *error = "cannot seek in the file";
        return false;
    }
    *size = (uint64_t)end;
    return CopyBytes(from, to, (uint64_t)end, error);
}
