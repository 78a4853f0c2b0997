// The walk of a batch's directories, natively: through open directories.
#include "tools/q32pcx/batch/batch_inputs_platform.h"

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

// Directories this deep and less stay open while the walk is below them; deeper ones
// are closed meanwhile and opened again (checked to be the same), so that no depth runs
// out of descriptors.
constexpr int heldLevels = 64;

// The name is resolved against the open descriptor, so renaming a directory above does not divert
// the walk. O_NOFOLLOW makes the open fail on a symbolic link.
bool OpenDirectoryAt(int at, const char *name, Directory *directory)
{
    directory->fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return directory->fd >= 0;
}

int StatEntryAt(const Directory &directory, const std::string &name, struct stat *status,
                bool follow)
{
    return fstatat(directory.fd, name.c_str(), status, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

}  // namespace

SkippedDirectory SkippedDirectoryOf(const std::string &path)
{
    SkippedDirectory skip;
    skip.path = path;
    struct stat status;
    if (!path.empty() && stat(path.c_str(), &status) == 0) {
        skip.known = true;
        skip.device = status.st_dev;
        skip.inode = status.st_ino;
    }
    return skip;
}

// Compares identity, not spelling: the directory is recognised however the walk reached it. A path
// that was empty or failed stat leaves known false, and nothing is skipped.
bool IsSkipped(const SkippedDirectory &skip, const std::string &, const struct stat &status)
{
    return skip.known && status.st_dev == skip.device && status.st_ino == skip.inode;
}

bool OpenWalkTop(Directory *top)
{
    // No O_NOFOLLOW here, unlike below the top: the top itself may be a link to a directory.
    top->fd = LongOpen(top->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return top->fd >= 0;
}

void CloseWalkTop(Directory &top)
{
    if (top.fd >= 0)
        close(top.fd);
}

bool CanGoOn(const Directory &directory)
{
    return directory.fd >= 0;
}

bool ListNames(const Directory &directory, std::vector<std::string> *names)
{
    // closedir closes the descriptor given to fdopendir, so it gets a duplicate and directory.fd
    // stays open for the calls that follow.
    int fd = dup(directory.fd);
    DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    // readdir returns null both at the end and on an error; only errno, zeroed before each call,
    // tells them apart.
    errno = 0;
    while (struct dirent *entry = readdir(dir)) {
        // Leaves out "." and "..", which would make the walk loop, and hidden names with them.
        if (entry->d_name[0] != '.')
            names->push_back(entry->d_name);
        errno = 0;
    }
    // Kept across closedir, which may change errno, so that the caller can still report why the
    // listing failed.
    int error = errno;
    closedir(dir);
    errno = error;
    return error == 0;
}

int StatEntry(const Directory &directory, const std::string &name, struct stat *status)
{
    return StatEntryAt(directory, name, status, true);
}

bool ReadHead(const Directory &directory, const std::string &name, unsigned char *head,
              size_t size, size_t *got)
{
    // O_NONBLOCK: a FIFO put in its place since it was looked at does not hold the walk.
    int fd = openat(directory.fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    // An empty file or a failed read gives *got = 0 and still true; only a failed open returns
    // false.
    ssize_t read = pread(fd, head, size, 0);
    *got = read > 0 ? (size_t)read : 0;
    close(fd);
    return true;
}

void WalkSubdirectory(Directory &parent, const std::string &name, int depth,
                      const std::function<void(Directory &child)> &walk, const WalkFailed &failed)
{
    Directory child;
    child.path = JoinedPath(parent.path, name);
    struct stat link;
    // A link to a directory is passed over without a failure, so links cannot lead the walk in
    // circles.
    if (StatEntryAt(parent, name, &link, false) == 0 && S_ISLNK(link.st_mode))
        return;
    if (!OpenDirectoryAt(parent.fd, name.c_str(), &child)) {
        failed(child.path, "cannot read the directory: " + LastSystemError());
        return;
    }
    struct stat here;
    // At depth 63 the parent stays open, at 64 it is closed. It also stays open when fstat fails,
    // as there would be no identity to check a reopened one against.
    bool held = depth < heldLevels || fstat(parent.fd, &here) != 0;
    if (!held) {
        close(parent.fd);
        parent.fd = -1;
    }
    walk(child);
    close(child.fd);
    if (held)
        return;
    struct stat again;
    parent.fd = LongOpen(parent.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The path may lead to another directory by now, so device and inode must match those noted
    // before closing. Otherwise fd ends at -1 and CanGoOn tells the caller to stop listing this
    // parent's entries.
    if (parent.fd < 0 || fstat(parent.fd, &again) != 0 || again.st_dev != here.st_dev ||
        again.st_ino != here.st_ino) {
        std::string why = parent.fd < 0 ? LastSystemError() : "it was moved during the walk";
        failed(parent.path, "cannot go on with the directory after " + name + ": " + why);
        if (parent.fd >= 0)
            close(parent.fd);
        parent.fd = -1;
    }
}

const char *RefusedName(const std::string &)
{
    return nullptr;
}

const char *RefusedEntry(const struct stat &)
{
    return nullptr;
}

bool IsDirectoryPath(const std::string &path)
{
    struct stat status;
    return LongStat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int MakeDirectory(const std::string &path)
{
    return LongMakeDirectory(path.c_str(), 0777);
}
