// The one maker of temporary files, for the host and the tool: a scratch file without a
// name, and a file beside an output under a temporary name. Both are created exclusively,
// so nothing planted at a name we might use is ever opened; the names carry twelve
// random letters and digits from the system's random source.
#ifdef _WIN32
#define _CRT_RAND_S  // rand_s: the system's random generator
#endif
#include "host/host.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/hooks.h"
#endif

namespace {

constexpr int nameTries = 100;

bool AlreadyThere()
{
#ifdef _WIN32
    DWORD code = GetLastError();
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
#else
    return errno == EEXIST;
#endif
}

#ifndef _WIN32
// Random bytes drawn from the system for many names at once, a pool per thread; a forked
// worker draws its own, never the rest of its parent's.
struct RandomPool {
    unsigned char bytes[32 * 12];
    size_t used = sizeof bytes;
};
thread_local RandomPool randomPool;

void ForgetRandomPool()
{
    randomPool.used = sizeof randomPool.bytes;
}

bool DrawRandom(unsigned char *into, size_t count)
{
    static const bool forgottenOnFork = pthread_atfork(nullptr, nullptr, ForgetRandomPool) == 0;
    RandomPool &pool = randomPool;
    if (!forgottenOnFork || pool.used + count > sizeof pool.bytes) {
        if (!PlatformRandomBytes(pool.bytes, sizeof pool.bytes))
            return false;
        pool.used = 0;
    }
    std::memcpy(into, pool.bytes + pool.used, count);
    pool.used += count;
    return true;
}

unsigned long ProcessId()
{
    return (unsigned long)getpid();
}
#else
bool DrawRandom(unsigned char *into, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        unsigned int value = 0;
        if (rand_s(&value) != 0)
            return false;
        into[i] = (unsigned char)value;
    }
    return true;
}

unsigned long ProcessId()
{
    return (unsigned long)GetCurrentProcessId();
}
#endif

// splitmix64: every bit of the state reaches every bit of the result.
uint64_t Mix(uint64_t *state)
{
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Without a random source: bytes from the process, the clock and a count, different for
// every name. Exclusive creation still keeps us safe; names merely become easier to guess.
void FallbackRandom(unsigned char *into, size_t count)
{
    static thread_local uint64_t state = 0;
    static thread_local unsigned long owner = 0;
    if (state == 0 || owner != ProcessId()) {  // a forked worker starts a sequence of its own
        owner = ProcessId();
        uint64_t clock = (uint64_t)std::chrono::steady_clock::now().time_since_epoch().count();
        uint64_t wall = (uint64_t)std::chrono::system_clock::now().time_since_epoch().count();
        state = ((uint64_t)owner << 32) ^ clock ^ (wall * 0x2545F4914F6CDD1Dull) ^
                (uint64_t)(uintptr_t)&state;
    }
    for (size_t i = 0; i < count; i += 8) {
        uint64_t value = Mix(&state);
        for (size_t j = i; j < count && j < i + 8; ++j, value >>= 8)
            into[j] = (unsigned char)value;
    }
}

#ifndef _WIN32
// An exclusive file under a random name in directory, removed again at once.
HFILE CreateUnlinked(const std::string &directory, std::string *error)
{
    for (int attempt = 0; attempt < nameTries; ++attempt) {
        std::string name = directory + ".q32pcx-" + HostRandomText() + ".tmp";
        int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            unlink(name.c_str());
            return (HFILE)fd;
        }
        if (!AlreadyThere()) {
            *error = "cannot create a temporary file: " + HostLastSystemError();
            return HFILE_ERROR;
        }
    }
    *error = "cannot create a temporary file: every temporary name tried was taken";
    return HFILE_ERROR;
}
#endif

}  // namespace

std::string HostTemporaryDirectory()
{
#ifdef _WIN32
    char directory[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof directory, directory);
    if (length > 0 && length < sizeof directory)
        return directory;
    return ".\\";
#else
    const char *directory = std::getenv("TMPDIR");
    std::string text = directory && *directory ? directory : "/tmp";
    if (text.back() != '/')
        text += '/';
    return text;
#endif
}

std::string HostRandomText()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12];
    if (!DrawRandom(bytes, sizeof bytes))
        FallbackRandom(bytes, sizeof bytes);
    std::string text;
    for (unsigned char byte : bytes)
        text += letters[byte % (sizeof letters - 1)];
    return text;
}

HFILE HostCreateNamelessFile(std::string *error, std::string *reopen)
{
    std::string directory = HostTemporaryDirectory();
#ifdef _WIN32
    for (int attempt = 0; attempt < nameTries; ++attempt) {
        std::string name = directory + ".q32pcx-" + HostRandomText() + ".tmp";
        // Gone once its last handle closes, however the process ends. Shared for reading
        // and writing, so that the readers of a spooled input open it by its path.
        HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            // Sparse where the file system can: a copy that skips a stretch stores nothing there.
            DWORD returned = 0;
            DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
            if (reopen)
                *reopen = name;
            return (HFILE)(INT_PTR)handle;
        }
        if (!AlreadyThere()) {
            *error = "cannot create a temporary file: " + HostLastSystemError();
            return HFILE_ERROR;
        }
    }
    *error = "cannot create a temporary file: every temporary name tried was taken";
    return HFILE_ERROR;
#else
    // No name at all where the file system allows it, else a name removed at once.
    int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        *error = "cannot create a temporary file: " + HostLastSystemError();
        return HFILE_ERROR;
    }
    HFILE file = fd >= 0 ? (HFILE)fd : CreateUnlinked(directory, error);
    if (file != HFILE_ERROR && reopen)
        *reopen = "/proc/self/fd/" + std::to_string(file);
    return file;
#endif
}

HFILE HostCreateFileBeside(const std::function<std::string(const std::string &)> &nameFor,
                           int mode, std::string *name, std::string *error)
{
    for (int attempt = 0; attempt < nameTries; ++attempt) {
        std::string tried = nameFor(HostRandomText());
        if (tried.empty()) {
            *error = "cannot create the file: its directory's path is too long for a "
                     "temporary name beside it";
            return HFILE_ERROR;
        }
        HFILE file = HostCreateNewFile(tried.c_str(), mode);
        if (file != HFILE_ERROR) {
            *name = tried;
            return file;
        }
        if (!AlreadyThere()) {
            *error = "cannot create the file: " + HostLastSystemError();
            return HFILE_ERROR;
        }
    }
    *error = "cannot create the file: every temporary name tried was taken";
    return HFILE_ERROR;
}
