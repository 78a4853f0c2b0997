// Scratch directories natively: mkdtemp's, mode 0700. The one made is kept open for the
// signal handler, which lists it with getdents64 (a plain system call, safe there, where
// opendir's allocations are not) to remove what the workers left.
#include "host/host.h"
#include "tools/q32pcx/files/scratch_directory.h"
#include "tools/q32pcx/files/scratch_directory_platform.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The directory the handler removes: its path, an open descriptor of it and the process
// that made it; set only while `watched`.
char watchedPath[4096];
int watchedDescriptor = -1;
pid_t watchedOwner = 0;
volatile std::sig_atomic_t watched = 0;

void Watch(const std::string &path)
{
    int descriptor = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0 || path.size() >= sizeof watchedPath) {
        if (descriptor >= 0)
            close(descriptor);
        return;
    }
    std::memcpy(watchedPath, path.c_str(), path.size() + 1);
    watchedDescriptor = descriptor;
    watchedOwner = getpid();
    watched = 1;
}

// One pass over the directory's entries, each removed.
void RemoveEntries(int directory)
{
    alignas(8) char entries[4096];
    for (;;) {
        long bytes = syscall(SYS_getdents64, directory, entries, sizeof entries);
        if (bytes <= 0)
            return;
        for (long at = 0; at < bytes;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            unsigned short length;
            std::memcpy(&length, entries + at + 16, sizeof length);
            const char *name = entries + at + 19;
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                unlinkat(directory, name, 0);
            at += length;
        }
    }
}

}  // namespace

bool CreateScratchDirectory(std::string *path, FileFailure *failure)
{
    std::string pattern = HostTemporaryDirectory() + "q32pcx-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // A signal is held back until the handler knows the directory, so that none comes
    // between its making and its record.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    bool made = mkdtemp(name.data()) != nullptr;  // mode 0700
    int why = errno;
    if (made)
        Watch(name.data());
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!made)
        return FailOutput(failure, "cannot make a scratch directory in " + HostTemporaryDirectory() +
                                       ": " + std::strerror(why));
    *path = std::string(name.data()) + "/";
    return true;
}

void RemoveEmptyDirectory(const std::string &directory)
{
    rmdir(directory.c_str());
}

void ForgetScratchDirectory()
{
    if (!watched)
        return;
    watched = 0;
    close(watchedDescriptor);
    watchedDescriptor = -1;
}

void RemoveScratchDirectoryFromSignal()
{
    if (!watched || getpid() != watchedOwner)
        return;
    watched = 0;
    // Entries removed while the directory is read may make a pass miss some: again from
    // the start until the directory goes (a few passes at most).
    for (int pass = 0; pass < 8 && rmdir(watchedPath) != 0 && errno == ENOTEMPTY; ++pass) {
        lseek(watchedDescriptor, 0, SEEK_SET);
        RemoveEntries(watchedDescriptor);
    }
}
