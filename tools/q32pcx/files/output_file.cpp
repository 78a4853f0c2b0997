// The output's temporary file: exclusive creation, rename into place, removal on signals.
#include "tools/q32pcx/files/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/long_path.h"
#include "tools/q32pcx/files/open_file.h"
#include "tools/q32pcx/files/output_name.h"
#include "tools/q32pcx/files/path_name.h"
#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/files/system_error.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

// The temporaries in use (an output's, a spooled input's), for the signal handler:
// plain buffers it may read. Natively a path too long to name whole is kept as its
// name in an open directory (at), AT_FDCWD for the others.
struct Pending {
    char path[4096];
#ifndef _WIN32
    int at;
#endif
    volatile std::sig_atomic_t set;
};
Pending pending[4];

#ifndef _WIN32
// Holds back the signals that remove the temporary while it is being created, renamed
// or removed, so that the handler never sees a name half set.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

mode_t Umask()
{
    static const mode_t mask = [] {
        mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

mode_t NewFileMode()
{
    return 0666 & ~Umask();
}

// Whether the directory has a default ACL, which stands in for the umask in what a new
// file gets. Asked once for the directory of a run of outputs; true when the system
// cannot say.
bool HasDefaultAcl(const std::string &directory)
{
    thread_local std::string last;
    thread_local bool lastHasOne = true;
    if (last.empty() || directory != last) {
        ssize_t size = getxattr(directory.c_str(), "system.posix_acl_default", nullptr, 0);
        lastHasOne = size >= 0 || (errno != ENODATA && errno != ENOTSUP && errno != EOPNOTSUPP);
        last = directory;
    }
    return lastHasOne;
}

// Whether a file created beside path with mode gets exactly mode, so that it needs no
// fchmod: no bit the umask takes, no default ACL, nothing beyond the permission bits,
// and readable and writable by its owner (the temporary is written, and may be read
// back).
bool CreatedWithMode(const std::string &path, mode_t mode)
{
    if ((mode & ~(mode_t)0777) != 0 || (mode & 0600) != 0600 || (mode & Umask()) != 0)
        return false;
    size_t base = BaseNameStart(path);
    return !HasDefaultAcl(base == 0 ? std::string(".") : path.substr(0, base));
}
#else
// Windows: a console control event (Ctrl-C, the console closed) runs its handler on a
// thread of its own. This lock keeps it out while a temporary is being created, renamed
// or removed, so that it never sees a name half set nor removes a finished output.
CRITICAL_SECTION pendingLock;
struct PendingLockMade {
    PendingLockMade() { InitializeCriticalSection(&pendingLock); }
} pendingLockMade;

class SignalsHeld {
public:
    SignalsHeld() { EnterCriticalSection(&pendingLock); }
    ~SignalsHeld() { LeaveCriticalSection(&pendingLock); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;
};
#endif

// Records name for the signal handler; the slot, or -1 when none is free.
int SetPending(const std::string &name)
{
    for (int slot = 0; slot < (int)(sizeof pending / sizeof pending[0]); ++slot) {
        if (pending[slot].set)
            continue;
        std::string kept = name;
#ifndef _WIN32
        pending[slot].at = AT_FDCWD;
        if (name.size() >= sizeof pending[slot].path) {
            LongPath place(name.c_str());
            int at = place.reached() ? fcntl(place.at(), F_DUPFD_CLOEXEC, 0) : -1;
            if (at < 0)
                return -1;
            pending[slot].at = at;
            kept = place.name();
        }
#endif
        if (kept.size() >= sizeof pending[slot].path)
            return -1;
        std::memcpy(pending[slot].path, kept.c_str(), kept.size() + 1);
        pending[slot].set = 1;
        return slot;
    }
    return -1;
}

void ClearPending(int slot)
{
    if (slot < 0)
        return;
    pending[slot].set = 0;
#ifndef _WIN32
    if (pending[slot].at != AT_FDCWD)
        close(pending[slot].at);
    pending[slot].at = AT_FDCWD;
#endif
}

// The file a path names once its symbolic links are followed: a link to be replaced
// keeps pointing at its target, which is replaced instead. *replacedMode: the
// permission bits of the regular file found there, -1 when there is none.
// False for a loop of links, which the system would refuse as well.
bool FollowLinks(const std::string &path, std::string *file, int *replacedMode,
                 std::string *error)
{
    *file = path;
    *replacedMode = -1;
#ifndef _WIN32
    // Link by link, as the system follows them, so that a link to a file not made yet
    // gets it made (as "> link" in the shell would), not replaced by the file.
    struct stat status;
    for (int hops = 0; LongStat(file->c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0; ++hops) {
        if (!S_ISLNK(status.st_mode)) {
            if (S_ISREG(status.st_mode))
                *replacedMode = (int)(status.st_mode & 07777);
            break;
        }
        char target[4096];
        ssize_t length = LongReadLink(file->c_str(), target, sizeof target);
        if (hops == 40 || length <= 0 || (size_t)length >= sizeof target) {
            *error = "cannot create the file: " + std::string(std::strerror(ELOOP));
            return false;
        }
        std::string next(target, (size_t)length);
        *file = next[0] == '/' ? next : file->substr(0, BaseNameStart(*file)) + next;
    }
#else
    (void)error;
#endif
    return true;
}

bool RenameReplacing(const std::string &from, const std::string &to, std::string *error)
{
#ifdef _WIN32
    // A file open anywhere is not replaced; another program (an indexer, a virus
    // scanner, a look at its identity) holds one only for a moment: a second's retries.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
            return true;
        DWORD code = GetLastError();
        if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)
            break;
        Sleep(50);
        SetLastError(code);
    }
#else
    if (LongRename(from.c_str(), to.c_str()) == 0)
        return true;
#endif
    *error = "cannot rename the output into place: " + LastSystemError();
    return false;
}

}  // namespace

bool OutputFile::Create(const std::string &path, std::string *error, const OutputLook *look)
{
    Discard();
    int replacedMode = -1;
    if (look && look->seen) {  // no link: nothing to follow
        path_ = path;
        replacedMode = look->replacedMode;
    } else if (!FollowLinks(path, &path_, &replacedMode, error)) {
        return false;
    }
    std::string tooLong = OutputNameTooLong(path_);
    if (!tooLong.empty()) {
        *error = "cannot create the file: " + tooLong;
        return false;
    }
#ifndef _WIN32
    // The mode of the file replaced, else the mode an ordinary new file gets: given to
    // the creation when the system keeps it whole, else set on the file made for its
    // owner only. New content is no longer the program the set-user-ID and set-group-ID
    // bits were given to: they are dropped, as cp drops them.
    mode_t mode = replacedMode >= 0 ? (mode_t)replacedMode & ~(mode_t)(S_ISUID | S_ISGID)
                                    : NewFileMode();
    bool whole = CreatedWithMode(path_, mode);
    if (!CreateBeside(path_, whole ? mode : 0600, error))
        return false;
    if (!whole && fchmod(file_, mode) != 0) {
        *error = "cannot create the file: " + LastSystemError();
        Discard();
        return false;
    }
    return true;
#else
    return CreateBeside(path_, 0600, error);
#endif
}

bool OutputFile::CreateScratch(std::string *error)
{
    Discard();
    scratch_ = true;
    file_ = HostCreateNamelessFile(error);
    return file_ != HFILE_ERROR;
}

bool OutputFile::CreateStandardOutput(bool seekable, std::string *error)
{
    Discard();
    if (StandardStreamClosed(1)) {
        *error = "standard output is closed";
        return false;
    }
    if (seekable && !CreateScratch(error))
        return false;
    toStandardOutput_ = true;
    return true;
}

// Created with the permission bits mode (natively; less the umask).
bool OutputFile::CreateBeside(const std::string &path, int mode, std::string *error)
{
    auto nameFor = [&](const std::string &random) { return TemporaryNameFor(path, random); };
    std::string name;
    SignalsHeld hold;  // the name is recorded for the signal handler as it is made
    HFILE file = HostCreateFileBeside(nameFor, mode, &name, error);
    if (file == HFILE_ERROR)
        return false;
    file_ = file;
    temporary_ = name;
    slot_ = SetPending(name);
    return true;
}

FILE *OutputFile::TakeStream(std::string *error)
{
    if (toStandardOutput_ && !scratch_) {
        // The writer closes its stream: it gets a stream of its own on standard output.
        std::fflush(stdout);
#ifdef _WIN32
        int fd = _dup(1);
        if (fd >= 0)
            _setmode(fd, _O_BINARY);
        FILE *stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
#else
        int fd = dup(1);
        FILE *stream = fd < 0 ? nullptr : fdopen(fd, "wb");
#endif
        if (!stream) {
            *error = "cannot write to standard output: " + LastSystemError();
#ifdef _WIN32
            if (fd >= 0)
                _close(fd);
#else
            if (fd >= 0)
                close(fd);
#endif
        }
        return stream;
    }
    if (scratch_) {
        // The writer closes its stream; the scratch file, nameless, stays open here to be
        // read back.
#ifdef _WIN32
        HANDLE copy = nullptr;
        int fd = -1;
        if (DuplicateHandle(GetCurrentProcess(), (HANDLE)(INT_PTR)file_, GetCurrentProcess(), &copy,
                            0, FALSE, DUPLICATE_SAME_ACCESS)) {
            fd = _open_osfhandle((intptr_t)copy, _O_BINARY);
            if (fd < 0)
                CloseHandle(copy);
        }
        FILE *stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
        if (fd >= 0 && !stream)
            _close(fd);
#else
        int fd = dup(file_);
        FILE *stream = fd < 0 ? nullptr : fdopen(fd, "wb");
        if (fd >= 0 && !stream)
            close(fd);
#endif
        if (!stream)
            *error = "cannot create a temporary file: " + LastSystemError();
        return stream;
    }
#ifdef _WIN32
    int fd = _open_osfhandle((intptr_t)(HANDLE)(INT_PTR)file_, _O_BINARY);
    FILE *stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (fd >= 0 && !stream)
        _close(fd);
    if (fd >= 0)
        file_ = HFILE_ERROR;
#else
    FILE *stream = fdopen(file_, "wb");
    if (stream)
        file_ = HFILE_ERROR;
#endif
    if (!stream) {
        *error = "cannot create the file: " + LastSystemError();
        Close();
    }
    return stream;
}

void OutputFile::Close()
{
    if (file_ == HFILE_ERROR)
        return;
    HostCloseFile(file_);
    file_ = HFILE_ERROR;
}

bool OutputFile::CopyToStandardOutput(std::string *error)
{
    if (file_ == HFILE_ERROR || _llseek(file_, 0, FILE_BEGIN) != 0) {
        *error = "cannot read back the output: " + LastSystemError();
        return false;
    }
#ifdef _WIN32
    _setmode(1, _O_BINARY);
#endif
    std::vector<char> chunk(1 << 16);
    bool ok = true;
    UINT got;
    ForgetSystemError();
    while (ok && (got = _lread(file_, chunk.data(), (UINT)chunk.size())) != 0 && got != (UINT)-1)
        ok = WriteAll(chunk.data(), got, stdout);
    bool readFailed = ok && got == (UINT)-1;
    ok = ok && !readFailed && std::fflush(stdout) == 0;
    if (!ok)
        *error = readFailed ? "cannot read back the output: " + LastSystemError()
                            : "write error: " + SystemErrorText(LastWriteErrorCode());
    if (!ok && !readFailed)
        StandardOutputFailureTold();
    return ok;
}

bool OutputFile::Commit(std::string *error)
{
    if (toStandardOutput_) {
        bool copied = !scratch_ || CopyToStandardOutput(error);
        Discard();
        return copied;
    }
    Close();
    if (scratch_)
        return true;
    SignalsHeld hold;
    if (!RenameReplacing(temporary_, path_, error))
        return false;
    ClearPending(slot_);
    slot_ = -1;
    temporary_.clear();
    return true;
}

void OutputFile::Discard()
{
    Close();
    toStandardOutput_ = scratch_ = false;
    if (temporary_.empty())
        return;
    SignalsHeld hold;
#ifdef _WIN32
    std::remove(temporary_.c_str());
#else
    LongUnlink(temporary_.c_str());
#endif
    ClearPending(slot_);
    slot_ = -1;
    temporary_.clear();
}

namespace {
// The caller's clean-up on an ending signal, set once before the handlers are.
void (*volatile callerOnSignal)(int) = nullptr;
}  // namespace

#ifndef _WIN32
namespace {

// Faults the kernel raises for the instruction that made them: left to whoever
// handles them already (a sanitizer, which reports them better).
bool IsFault(int signal)
{
    return signal == SIGILL || signal == SIGTRAP || signal == SIGABRT || signal == SIGBUS ||
           signal == SIGFPE || signal == SIGSEGV || signal == SIGSYS;
}

struct sigaction previousActions[NSIG];

void RemoveAndResignal(int signal)
{
    for (const Pending &entry : pending)
        if (entry.set)
            unlinkat(entry.at, entry.path, 0);
    if (callerOnSignal)
        callerOnSignal(signal);
    // End as the signal would have ended us: the shell and the parent see it.
    sigaction(signal, &previousActions[signal], nullptr);
    raise(signal);  // held until the handler returns
}

void Watch(int signal)
{
    struct sigaction previous;
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
        return;
    if (IsFault(signal) && previous.sa_handler != SIG_DFL)
        return;
    previousActions[signal] = previous;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &RemoveAndResignal;
    sigfillset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

}  // namespace

void RemoveTemporaryOnSignals(void (*alsoOnSignal)(int))
{
    callerOnSignal = alsoOnSignal;
    // Every signal whose default action ends the process, but SIGKILL (and SIGSTOP,
    // which only stops it) that no program can catch.
    static const int ending[] = {
        SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
        SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ,
        SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPOLL
        SIGPOLL,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
    };
    for (int signal : ending)
        Watch(signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        Watch(signal);
#endif
}
#else
namespace {

// The status a shell gives a native run ended by the matching signal (128 + its
// number): Ctrl-C and Ctrl-Break as SIGINT, the console closed as SIGHUP, logoff and
// shutdown as SIGTERM.
UINT StatusOfEvent(DWORD event)
{
    switch (event) {
    case CTRL_CLOSE_EVENT: return 128 + 1;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return 128 + 15;
    default: return 128 + 2;
    }
}

BOOL WINAPI RemoveAndExit(DWORD event)
{
    // Never left: the process ends holding it, so nothing is created or renamed after.
    EnterCriticalSection(&pendingLock);
    for (const Pending &entry : pending)
        if (entry.set)
            DeleteFileA(entry.path);  // still open: it goes when the handles close, below
    if (callerOnSignal)
        callerOnSignal(2);
    // Not ExitProcess: the main thread is stopped wherever it is, perhaps holding a lock
    // of the C runtime that the DLLs' detach would wait for.
    TerminateProcess(GetCurrentProcess(), StatusOfEvent(event));
    return TRUE;
}

}  // namespace

void RemoveTemporaryOnSignals(void (*alsoOnSignal)(int))
{
    callerOnSignal = alsoOnSignal;
    // A console that ignores Ctrl-C (a process started in a new group) keeps ignoring
    // it: the system does not call handlers for an event ignored.
    SetConsoleCtrlHandler(&RemoveAndExit, TRUE);
}
#endif
