// Byte-level file access: _lread, _lwrite and _llseek on POSIX file descriptors
// and on the layer's memory files (handles from memoryFileFirst up, far above
// any descriptor). A memory file either holds its bytes or is a window: a stretch
// of an open file read in place (pread), which cannot be written.
//
// As on Win32, _lread reads until the count or the end of the file, a seek to a
// negative position fails and leaves the position where it was, and a seek past
// the end is allowed (a later write fills the gap with zeros). A write of zero
// bytes stores nothing.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "internal.h"

namespace {

struct MemoryFile {
    std::vector<BYTE> data;
    size_t position = 0;
    // A window: its own descriptor of the file, where the stretch starts, how long it is.
    int windowFd = -1;
    uint64_t windowStart = 0;
    size_t windowSize = 0;

    bool IsWindow() const { return windowFd >= 0; }
    size_t Size() const { return IsWindow() ? windowSize : data.size(); }
};

struct FileState {
    platform::HandleTable<MemoryFile> memoryFiles{platform::memoryFileFirst, platform::memoryFileLast};
};

FileState files;

constexpr UINT readError = (UINT)-1;
constexpr long long largestPosition = INT32_MAX;  // what LONG holds

MemoryFile *FindMemoryFile(HFILE file)
{
    if (file < 0 || (uint32_t)file < platform::memoryFileFirst)
        return nullptr;
    return files.memoryFiles.Find((uint32_t)file);
}

// Reads until the count or the end of the window; -1 only when nothing could be read.
UINT ReadWindow(MemoryFile &file, BYTE *buffer, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t got = pread(file.windowFd, buffer + done, count - done,
                            (off_t)(file.windowStart + file.position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && done == 0)
            return readError;
        if (got <= 0)
            break;
        done += (size_t)got;
    }
    file.position += done;
    return (UINT)done;
}

UINT ReadMemory(MemoryFile &file, BYTE *buffer, UINT bytes)
{
    size_t size = file.Size();
    size_t left = file.position < size ? size - file.position : 0;
    size_t count = bytes < left ? bytes : left;
    if (file.IsWindow())
        return ReadWindow(file, buffer, count);
    if (count)
        std::memcpy(buffer, file.data.data() + file.position, count);
    file.position += count;
    return (UINT)count;
}

// A memory file stays within what a 32-bit position can say.
UINT WriteMemory(MemoryFile &file, const BYTE *buffer, UINT bytes)
{
    if (bytes == 0)
        return 0;
    if (file.IsWindow())  // read in place: the file it shows is not written through it
        return readError;
    size_t end = file.position + bytes;
    if (end > (size_t)largestPosition)
        return readError;
    if (end > file.data.size()) {
        try {
            file.data.resize(end, 0);
        } catch (const std::bad_alloc &) {
            return readError;
        }
    }
    std::memcpy(file.data.data() + file.position, buffer, bytes);
    file.position = end;
    return bytes;
}

// Reads until the count or the end of the file; -1 only when nothing could be read.
UINT ReadDescriptor(int fd, BYTE *buffer, UINT bytes)
{
    UINT done = 0;
    while (done < bytes) {
        ssize_t got = read(fd, buffer + done, bytes - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return done ? done : readError;
        if (got == 0)
            break;
        done += (UINT)got;
    }
    return done;
}

UINT WriteDescriptor(int fd, const BYTE *buffer, UINT bytes)
{
    UINT done = 0;
    while (done < bytes) {
        ssize_t put = write(fd, buffer + done, bytes - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return readError;
        done += (UINT)put;
    }
    return done;
}

UINT ReadAny(HFILE file, BYTE *buffer, UINT bytes)
{
    if (MemoryFile *memoryFile = FindMemoryFile(file))
        return ReadMemory(*memoryFile, buffer, bytes);
    if (file < 0 || (uint32_t)file >= platform::memoryFileFirst)
        return readError;
    return ReadDescriptor(file, buffer, bytes);
}

UINT WriteAny(HFILE file, const BYTE *buffer, UINT bytes)
{
    if (MemoryFile *memoryFile = FindMemoryFile(file))
        return WriteMemory(*memoryFile, buffer, bytes);
    if (file < 0 || (uint32_t)file >= platform::memoryFileFirst)
        return readError;
    return WriteDescriptor(file, buffer, bytes);
}

LONG SeekMemory(MemoryFile &file, LONG offset, int origin)
{
    long long base = origin == FILE_BEGIN ? 0
                     : origin == FILE_CURRENT ? (long long)file.position
                                              : (long long)file.Size();
    long long target = base + offset;
    if (target < 0 || target > largestPosition)
        return -1;
    file.position = (size_t)target;
    return (LONG)target;
}

LONG SeekDescriptor(int fd, LONG offset, int origin)
{
    int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    off_t here = lseek(fd, 0, SEEK_CUR);
    if (here < 0)
        return -1;
    off_t target = lseek(fd, offset, whence);
    if (target < 0)
        return -1;
    if (target > largestPosition) {  // beyond what a 32-bit position can say: undo
        lseek(fd, here, SEEK_SET);
        return -1;
    }
    return (LONG)target;
}

// A failing transfer always falls short of the request, so the caller sees it:
// at most bytes - 1 of them.
UINT ShortOf(long planned, UINT bytes)
{
    return (unsigned long)planned < bytes ? (UINT)planned : bytes - 1;
}

}  // namespace

UINT _lread(HFILE file, LPVOID buffer, UINT bytes)
{
    bool fails = platform::CallFails(PlatformCallRead);
    if (!buffer && bytes)
        return readError;
    if (!fails)
        return ReadAny(file, (BYTE *)buffer, bytes);
    long delivered = platform::ShortReadBytes();
    if (delivered < 0 || bytes == 0)
        return readError;
    return ReadAny(file, (BYTE *)buffer, ShortOf(delivered, bytes));
}

UINT _lwrite(HFILE file, LPCCH buffer, UINT bytes)
{
    bool fails = platform::CallFails(PlatformCallWrite);
    if (!buffer && bytes)
        return readError;
    if (!fails)
        return WriteAny(file, (const BYTE *)buffer, bytes);
    long stored = platform::ShortWriteBytes();
    if (stored < 0 || bytes == 0)
        return readError;
    return WriteAny(file, (const BYTE *)buffer, ShortOf(stored, bytes));
}

LONG _llseek(HFILE file, LONG offset, int origin)
{
    if (platform::CallFails(PlatformCallSeek))
        return -1;
    if (origin != FILE_BEGIN && origin != FILE_CURRENT && origin != FILE_END)
        return -1;
    if (MemoryFile *memoryFile = FindMemoryFile(file))
        return SeekMemory(*memoryFile, offset, origin);
    if (file < 0 || (uint32_t)file >= platform::memoryFileFirst)
        return -1;
    return SeekDescriptor(file, offset, origin);
}

HFILE PlatformOpenMemoryFile(const void *data, size_t size)
{
    MemoryFile file;
    if (size)
        file.data.assign((const BYTE *)data, (const BYTE *)data + size);
    uint32_t handle = files.memoryFiles.Add(file);
    return handle ? (HFILE)handle : HFILE_ERROR;
}

HFILE PlatformOpenFileWindow(int fd, uint64_t offset, size_t size)
{
    if (fd < 0 || size > (size_t)largestPosition || offset > (uint64_t)INT64_MAX - size)
        return HFILE_ERROR;
    MemoryFile file;
    file.windowFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (file.windowFd < 0)
        return HFILE_ERROR;
    file.windowStart = offset;
    file.windowSize = size;
    uint32_t handle = files.memoryFiles.Add(file);
    if (!handle) {
        close(file.windowFd);
        return HFILE_ERROR;
    }
    return (HFILE)handle;
}

BOOL PlatformIsFileWindow(HFILE file)
{
    MemoryFile *memoryFile = FindMemoryFile(file);
    return memoryFile && memoryFile->IsWindow();
}

BOOL PlatformIsMemoryFile(HFILE file)
{
    return FindMemoryFile(file) != nullptr;
}

size_t PlatformMemoryFileSize(HFILE file)
{
    MemoryFile *memoryFile = FindMemoryFile(file);
    return memoryFile ? memoryFile->Size() : 0;
}

const void *PlatformMemoryFileData(HFILE file)
{
    MemoryFile *memoryFile = FindMemoryFile(file);
    return memoryFile && !memoryFile->IsWindow() ? memoryFile->data.data() : nullptr;
}

void PlatformCloseMemoryFile(HFILE file)
{
    MemoryFile *memoryFile = FindMemoryFile(file);
    if (!memoryFile)
        return;
    if (memoryFile->IsWindow())
        close(memoryFile->windowFd);
    files.memoryFiles.Remove((uint32_t)file);
}

BOOL PlatformRandomBytes(void *into, size_t count)
{
    if (platform::CallFails(PlatformCallRandom))
        return FALSE;
    size_t done = 0;
    while (done < count) {
        ssize_t got = getrandom((BYTE *)into + done, count - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return FALSE;
        done += (size_t)got;
    }
    return TRUE;
}
