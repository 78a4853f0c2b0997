// Paths of any length (natively): a path the system refuses to name whole (PATH_MAX
// bytes or more) is reached through the directories along it, opened a piece at a time,
// and the call is made relative to the last of them. A shorter path goes to the plain
// call, as it is. Failures leave errno as the system set it.
#pragma once

#ifndef _WIN32
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

class LongPath {
public:
    explicit LongPath(const char *path);
    ~LongPath();
    LongPath(const LongPath &) = delete;
    LongPath &operator=(const LongPath &) = delete;

    // False when a directory on the way cannot be opened (errno says why).
    bool reached() const { return at_ != -1; }
    // AT_FDCWD, or the open directory that name() is relative to.
    int at() const { return at_; }
    const char *name() const { return name_; }

private:
    int at_;
    const char *name_;
    std::string leaf_;
};

int LongOpen(const char *path, int flags, mode_t mode = 0);
// flags: 0 follows a final symbolic link, AT_SYMLINK_NOFOLLOW looks at the link.
int LongStat(const char *path, struct stat *status, int flags = 0);
int LongAccess(const char *path, int mode);
ssize_t LongReadLink(const char *path, char *buffer, size_t size);
int LongMakeDirectory(const char *path, mode_t mode);
int LongRename(const char *from, const char *to);
int LongUnlink(const char *path);
#else
#include <sys/stat.h>

// Windows: the system's own limits hold (the tool checks an output's path first).
inline int LongStat(const char *path, struct stat *status, int = 0)
{
    return stat(path, status);
}
#endif
