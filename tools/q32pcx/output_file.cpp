// The output's temporary file: exclusive creation, rename into place, removal on signals.
#ifdef _WIN32
#define _CRT_RAND_S  // rand_s: the system's random generator
#endif
#include "tools/q32pcx/output_file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tools/q32pcx/common.h"
#include "tools/q32pcx/progress.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr size_t nameMax = 255;

// The temporary being written, for the signal handler: a plain buffer it may read.
char pendingTemporary[4096];
volatile std::sig_atomic_t pendingSet = 0;

// Twelve letters and digits, about 71 bits.
std::string RandomText()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12] = {};
#ifdef _WIN32
    for (unsigned char &byte : bytes) {
        unsigned int value = 0;
        rand_s(&value);
        byte = (unsigned char)value;
    }
#else
    if (getrandom(bytes, sizeof bytes, 0) != (ssize_t)sizeof bytes) {
        // No entropy source: the exclusive creation still keeps us safe, names merely
        // become easier to guess.
        static unsigned counter = 0;
        unsigned seed = (unsigned)getpid() * 2654435761u + ++counter;
        for (unsigned char &byte : bytes)
            byte = (unsigned char)(seed = seed * 1103515245u + 12345u) >> 16;
    }
#endif
    std::string text;
    for (unsigned char byte : bytes)
        text += letters[byte % (sizeof letters - 1)];
    return text;
}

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

mode_t NewFileMode()
{
    static const mode_t mask = [] {
        mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return 0666 & ~mask;
}
#else
// Windows: no signals to hold back.
struct SignalsHeld {
    SignalsHeld() {}
    ~SignalsHeld() {}
};
#endif

bool AlreadyThere()
{
#ifdef _WIN32
    DWORD code = GetLastError();
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
#else
    return errno == EEXIST;
#endif
}

void SetPending(const std::string &name)
{
    if (name.size() < sizeof pendingTemporary) {
        std::memcpy(pendingTemporary, name.c_str(), name.size() + 1);
        pendingSet = 1;
    }
}

bool RenameReplacing(const std::string &from, const std::string &to, std::string *error)
{
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
#else
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
#endif
    *error = "cannot rename the output into place: " + LastSystemError();
    return false;
}

}  // namespace

std::string TemporaryNameFor(const std::string &path, const std::string &random)
{
    size_t base = BaseNameStart(path);
    std::string name = path.substr(base);
    std::string tail = ".q32pcx-" + random + ".tmp";
    size_t room = nameMax - 1 - tail.size();
    if (name.size() > room) {
        size_t cut = room;
        while (cut > 0 && ((unsigned char)name[cut] & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 character
        name.resize(cut);
    }
    return path.substr(0, base) + "." + name + tail;
}

bool OutputFile::Create(const std::string &path, std::string *error)
{
    Discard();
    path_ = path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryNameFor(path, RandomText());
        SignalsHeld hold;
        HFILE file = HostCreateNewFile(name.c_str());
        if (file == HFILE_ERROR) {
            if (AlreadyThere())
                continue;
            *error = "cannot create the file: " + LastSystemError();
            return false;
        }
        file_ = file;
        temporary_ = name;
        SetPending(name);
#ifndef _WIN32
        // Created for its owner only; now the mode an ordinary new file gets.
        if (fchmod(file, NewFileMode()) != 0) {
            *error = "cannot create the file: " + LastSystemError();
            return false;
        }
#endif
        return true;
    }
    *error = "cannot create the file: every temporary name tried was taken";
    return false;
}

FILE *OutputFile::TakeStream(std::string *error)
{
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

bool OutputFile::Commit(std::string *error)
{
    Close();
    SignalsHeld hold;
    if (!RenameReplacing(temporary_, path_, error))
        return false;
    pendingSet = 0;
    temporary_.clear();
    return true;
}

void OutputFile::Discard()
{
    Close();
    if (temporary_.empty())
        return;
    SignalsHeld hold;
    std::remove(temporary_.c_str());
    pendingSet = 0;
    temporary_.clear();
}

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
    if (pendingSet)
        unlink(pendingTemporary);
    ClearProgressFromSignal();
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

void RemoveTemporaryOnSignals()
{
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
void RemoveTemporaryOnSignals()
{
}
#endif
