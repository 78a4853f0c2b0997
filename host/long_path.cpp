// Paths of any length, through the directories along them.
#include "host/long_path.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Closes a descriptor of ours, errno kept for the caller.
void CloseKeepingErrno(int fd)
{
    int saved = errno;
    close(fd);
    errno = saved;
}

}  // namespace

LongPath::LongPath(const char *path) : at_(AT_FDCWD), name_(path)
{
    size_t length = std::strlen(path);
    if (length < PATH_MAX)
        return;
    std::string whole(path, length);
    while (whole.size() > 1 && whole.back() == '/')
        whole.pop_back();
    size_t slash = whole.rfind('/');
    if (slash == std::string::npos) {  // a name alone, longer than any the system takes
        at_ = -1;
        errno = ENAMETOOLONG;
        return;
    }
    leaf_ = whole.substr(slash + 1);
    name_ = leaf_.c_str();
    // The directories before the name, in pieces each short enough to name whole, each
    // opened relative to the one before (the first from the working directory, or from
    // the root for an absolute path).
    std::string directories = whole.substr(0, slash == 0 ? 1 : slash);
    size_t start = 0;
    while (start < directories.size()) {
        size_t end = directories.size();
        if (end - start >= PATH_MAX) {
            end = directories.rfind('/', start + PATH_MAX - 1);
            if (end == std::string::npos || end <= start) {
                errno = ENAMETOOLONG;  // one name longer than any the system takes
                break;
            }
        }
        std::string piece = directories.substr(start, end - start);
        int next = openat(at_, piece.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (at_ != AT_FDCWD)
            CloseKeepingErrno(at_);
        at_ = next;
        if (next < 0)
            break;
        start = end + 1;
    }
    if (start < directories.size() && at_ >= 0) {
        CloseKeepingErrno(at_);
        at_ = -1;
    }
}

LongPath::~LongPath()
{
    if (at_ >= 0)
        CloseKeepingErrno(at_);
}

int LongOpen(const char *path, int flags, mode_t mode)
{
    LongPath at(path);
    return at.reached() ? openat(at.at(), at.name(), flags, mode) : -1;
}

int LongStat(const char *path, struct stat *status, int flags)
{
    LongPath at(path);
    return at.reached() ? fstatat(at.at(), at.name(), status, flags) : -1;
}

int LongAccess(const char *path, int mode)
{
    LongPath at(path);
    return at.reached() ? faccessat(at.at(), at.name(), mode, 0) : -1;
}

ssize_t LongReadLink(const char *path, char *buffer, size_t size)
{
    LongPath at(path);
    return at.reached() ? readlinkat(at.at(), at.name(), buffer, size) : -1;
}

int LongMakeDirectory(const char *path, mode_t mode)
{
    LongPath at(path);
    return at.reached() ? mkdirat(at.at(), at.name(), mode) : -1;
}

int LongRename(const char *from, const char *to)
{
    LongPath source(from);
    if (!source.reached())
        return -1;
    LongPath target(to);
    return target.reached() ? renameat(source.at(), source.name(), target.at(), target.name())
                            : -1;
}

int LongUnlink(const char *path)
{
    LongPath at(path);
    return at.reached() ? unlinkat(at.at(), at.name(), 0) : -1;
}
