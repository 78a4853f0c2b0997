// The output's temporary file, natively: modes and default ACLs, links followed one by
// one, signals held and handled.
#include "tools/q32pcx/files/output_file_platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/files/path_name.h"
#include "tools/q32pcx/files/system_error.h"

bool PendingPlace(const std::string &name, Pending *entry, std::string *kept)
{
    entry->at = AT_FDCWD;
    *kept = name;
    if (name.size() < sizeof entry->path)
        return true;
    LongPath place(name.c_str());
    int at = place.reached() ? fcntl(place.at(), F_DUPFD_CLOEXEC, 0) : -1;
    if (at < 0)
        return false;
    entry->at = at;
    *kept = place.name();
    return true;
}

void ReleasePendingPlace(Pending *entry)
{
    if (entry->at != AT_FDCWD)
        close(entry->at);
    entry->at = AT_FDCWD;
}

static_assert(sizeof(sigset_t) <= sizeof(SignalsHeld) && alignof(sigset_t) <= 8,
              "SignalsHeld keeps a sigset_t");

SignalsHeld::SignalsHeld()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t *>(saved_));
}

SignalsHeld::~SignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t *>(saved_), nullptr);
}

namespace {

mode_t Umask()
{
    static const mode_t mask = [] {
        mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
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

}  // namespace

// New content is no longer the program the set-user-ID and set-group-ID bits were given
// to: they are dropped, as cp drops them.
int OutputMode(int replacedMode)
{
    return replacedMode >= 0 ? (int)((mode_t)replacedMode & ~(mode_t)(S_ISUID | S_ISGID))
                             : (int)(0666 & ~Umask());
}

// No bit the umask takes, no default ACL, nothing beyond the permission bits, and
// readable and writable by its owner (the temporary is written, and may be read back).
bool CreatedWithMode(const std::string &directory, int mode)
{
    if ((mode & ~0777) != 0 || (mode & 0600) != 0600 || ((mode_t)mode & Umask()) != 0)
        return false;
    return !HasDefaultAcl(directory.empty() ? std::string(".") : directory);
}

bool SetOutputMode(HFILE file, int mode, FileFailure *failure)
{
    if (fchmod(file, (mode_t)mode) == 0)
        return true;
    return FailOutput(failure, "cannot create the file: " + LastSystemError());
}

bool FollowLinks(const std::string &path, std::string *file, int *replacedMode,
                 FileFailure *failure)
{
    *file = path;
    *replacedMode = -1;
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
        if (hops == 40 || length <= 0 || (size_t)length >= sizeof target)
            return FailOutput(failure, "cannot create the file: " + std::string(std::strerror(ELOOP)));
        std::string next(target, (size_t)length);
        *file = next[0] == '/' ? next : file->substr(0, BaseNameStart(*file)) + next;
    }
    return true;
}

bool RenameReplacing(const std::string &from, const std::string &to, FileFailure *failure)
{
    if (LongRename(from.c_str(), to.c_str()) == 0)
        return true;
    return FailOutput(failure, "cannot rename the output into place: " + LastSystemError());
}

void RemoveTemporary(const std::string &path)
{
    LongUnlink(path.c_str());
}

namespace {

// A stream on a descriptor, which it takes over; nullptr (the descriptor closed) when
// it cannot be made.
FILE *StreamOfDescriptor(int fd)
{
    FILE *stream = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (fd >= 0 && !stream)
        close(fd);
    return stream;
}

}  // namespace

FILE *StandardOutputStream()
{
    return StreamOfDescriptor(dup(1));
}

FILE *DuplicateStream(HFILE file)
{
    return StreamOfDescriptor(dup(file));
}

FILE *StreamTakingFile(HFILE *file)
{
    FILE *stream = fdopen(*file, "wb");
    if (stream)
        *file = HFILE_ERROR;
    return stream;
}

void WriteStandardOutputAsBinary()
{
}

namespace {
// The caller's clean-up on an ending signal, set once before the handlers are.
void (*volatile callerOnSignal)(int) = nullptr;
}  // namespace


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
