// The inputs of a batch: operands, and the files below directories with -r.
#include "tools/q32pcx/batch/batch_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "tools/q32pcx/formats/formats.h"
#include "tools/q32pcx/files/path_name.h"
#include "tools/q32pcx/files/system_error.h"

#ifdef _WIN32
#include <direct.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include "host/long_path.h"
#endif

namespace {

struct Identity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

Identity IdentityOf(const std::string &path)
{
    Identity identity;
    struct stat status;
    if (!path.empty() && stat(path.c_str(), &status) == 0) {
        identity.known = true;
        identity.device = status.st_dev;
        identity.inode = status.st_ino;
    }
    return identity;
}

bool IsSkipped(const struct stat &status, const Identity &skip)
{
#ifdef _WIN32
    (void)status, (void)skip;
    return false;  // no inode numbers: the outputs' directory is skipped by name instead
#else
    return skip.known && status.st_dev == skip.device && status.st_ino == skip.inode;
#endif
}

// Whether a file found in a walk is one to convert: an image by its first bytes, or a
// file named for a format the tool reads (a damaged one then fails as such). head: its
// first bytes, got of them.
bool LooksLikeImage(const std::string &path, const unsigned char *head, size_t got)
{
    return FormatOfPath(path) != Format::Unknown || FormatOfContent(head, got) != Format::Unknown;
}

#ifdef _WIN32
// Two spellings of one path as Windows compares them: case, either slash, a slash at
// the end, "./" in front.
std::string Plain(std::string path)
{
    for (char &c : path)
        if (c == '\\')
            c = '/';
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    while (path.compare(0, 2, "./") == 0)
        path.erase(0, 2);
    return Lower(path);
}

bool SpelledAlike(const std::string &a, const std::string &b)
{
    return Plain(a) == Plain(b);
}

// Whether Windows takes a file's name for a device: CON, PRN, AUX, NUL, COM1 to COM9
// and LPT1 to LPT9 (the digits ¹ ² ³ too), CONIN$ and CONOUT$, in any case, whatever
// follows a dot or trailing spaces. Such a file in a directory cannot be opened by its
// name: every call reaches the device.
bool NamedAsDevice(const std::string &name)
{
    std::string stem = Lower(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || stem == "conin$" ||
        stem == "conout$")
        return true;
    if (stem.size() != 4 || (stem.compare(0, 3, "com") != 0 && stem.compare(0, 3, "lpt") != 0))
        return false;
    unsigned char digit = (unsigned char)stem[3];
    return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}
#endif

std::string Joined(const std::string &directory, const std::string &name)
{
    if (directory.empty())
        return name;
    char last = directory.back();
    return last == '/' || last == '\\' ? directory + name : directory + "/" + name;
}

// A directory being walked: natively open (fd), its entries looked at relative to it so
// that no path grows too long for the system; on Windows by its path.
struct Directory {
    std::string path;  // as the tool names it in messages and opens its files
    int fd = -1;
};

#ifndef _WIN32
// Directories this deep and less stay open while the walk is below them; deeper ones
// are closed meanwhile and opened again (checked to be the same), so that no depth runs
// out of descriptors.
constexpr int heldLevels = 64;

bool OpenDirectoryAt(int at, const char *name, Directory *directory)
{
    directory->fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return directory->fd >= 0;
}

// The names in the directory but "." and those starting with '.'; false (errno set)
// when it cannot be read, or stops being readable part way.
bool ListNames(const Directory &directory, std::vector<std::string> *names)
{
    int fd = dup(directory.fd);
    DIR *dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir) {
        if (fd >= 0)
            close(fd);
        return false;
    }
    errno = 0;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names->push_back(entry->d_name);
        errno = 0;
    }
    int error = errno;
    closedir(dir);
    errno = error;
    return error == 0;
}

int StatEntry(const Directory &directory, const std::string &name, struct stat *status,
              bool follow)
{
    return fstatat(directory.fd, name.c_str(), status, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

// The first bytes of a file in the directory; false (errno set) when it cannot be opened.
bool ReadHead(const Directory &directory, const std::string &name, unsigned char *head,
              size_t size, size_t *got)
{
    // O_NONBLOCK: a FIFO put in its place since it was looked at does not hold the walk.
    int fd = openat(directory.fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ssize_t read = pread(fd, head, size, 0);
    *got = read > 0 ? (size_t)read : 0;
    close(fd);
    return true;
}
#else
bool ListNames(const Directory &directory, std::vector<std::string> *names)
{
    DIR *dir = opendir(directory.path.c_str());
    if (!dir)
        return false;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names->push_back(entry->d_name);
    }
    closedir(dir);
    return true;
}

int StatEntry(const Directory &directory, const std::string &name, struct stat *status, bool)
{
    return stat(Joined(directory.path, name).c_str(), status);
}

bool ReadHead(const Directory &directory, const std::string &name, unsigned char *head,
              size_t size, size_t *got)
{
    FILE *file = std::fopen(Joined(directory.path, name).c_str(), "rb");
    if (!file)
        return false;
    *got = std::fread(head, 1, size, file);
    std::fclose(file);
    return true;
}
#endif

struct Walk {
    Identity skip;
    std::string skipName;  // Windows: the outputs' directory as given
    std::vector<BatchInput> *inputs;

    // An entry the walk cannot take: a failure of its own, in its place in the batch.
    void Failed(const std::string &path, const std::string &why)
    {
        inputs->push_back({path, std::string(), why});
    }
};

void WalkDirectory(Walk &walk, Directory &directory, const std::string &relative, int depth);

// A directory found in the walk: walked where it stands, unless it is a link (not
// followed: it may lead back up the tree) or the outputs' own.
void WalkSubdirectory(Walk &walk, Directory &parent, const std::string &name,
                      const std::string &below, int depth)
{
    Directory child;
    child.path = Joined(parent.path, name);
#ifndef _WIN32
    struct stat link;
    if (StatEntry(parent, name, &link, false) == 0 && S_ISLNK(link.st_mode))
        return;
    if (!OpenDirectoryAt(parent.fd, name.c_str(), &child)) {
        walk.Failed(child.path, "cannot read the directory: " + LastSystemError());
        return;
    }
    struct stat here;
    bool held = depth < heldLevels || fstat(parent.fd, &here) != 0;
    if (!held) {
        close(parent.fd);
        parent.fd = -1;
    }
    WalkDirectory(walk, child, below, depth + 1);
    close(child.fd);
    if (held)
        return;
    struct stat again;
    parent.fd = LongOpen(parent.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent.fd < 0 || fstat(parent.fd, &again) != 0 || again.st_dev != here.st_dev ||
        again.st_ino != here.st_ino) {
        std::string why = parent.fd < 0 ? LastSystemError() : "it was moved during the walk";
        walk.Failed(parent.path, "cannot go on with the directory after " + name + ": " + why);
        if (parent.fd >= 0)
            close(parent.fd);
        parent.fd = -1;
    }
#else
    if (!walk.skipName.empty() && SpelledAlike(child.path, walk.skipName))
        return;
    WalkDirectory(walk, child, below, depth + 1);
#endif
}

#ifdef _WIN32
const char deviceName[] = "cannot open it: Windows takes its name for a device (CON, PRN, AUX, "
                          "NUL, COM1 to COM9, LPT1 to LPT9, whatever follows a dot); rename it";
#endif

// The files below directory, sorted by name, each subdirectory walked where it stands.
// Natively directory.fd is -1 afterwards when the walk could not go on in it.
void WalkDirectory(Walk &walk, Directory &directory, const std::string &relative, int depth)
{
    std::vector<std::string> names;
    if (!ListNames(directory, &names))
        walk.Failed(directory.path, "cannot read the directory: " + LastSystemError());
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
#ifndef _WIN32
        if (directory.fd < 0)
            return;  // told already
#endif
        std::string path = Joined(directory.path, name);
        std::string below = relative.empty() ? name : relative + "/" + name;
#ifdef _WIN32
        if (NamedAsDevice(name)) {
            walk.Failed(path, deviceName);
            continue;
        }
#endif
        struct stat status;
        if (StatEntry(directory, name, &status, true) != 0) {
            // A dangling link, or gone since the listing, is no file to convert; what
            // cannot even be looked at (a directory that may not be searched) is.
            if (errno != ENOENT)
                walk.Failed(path, "cannot look at it: " + LastSystemError());
            continue;
        }
        if (IsSkipped(status, walk.skip))
            continue;
        if (S_ISDIR(status.st_mode)) {
            WalkSubdirectory(walk, directory, name, below, depth);
            continue;
        }
#ifdef _WIN32
        // A directory holds no devices: any other name the system takes for one is
        // a file that cannot be opened by its name as well.
        if (S_ISCHR(status.st_mode)) {
            walk.Failed(path, deviceName);
            continue;
        }
#endif
        if (!S_ISREG(status.st_mode))
            continue;  // a FIFO, a device: nothing to read an image from
        unsigned char head[formatHeadBytes] = {};
        size_t got = 0;
        if (!ReadHead(directory, name, head, sizeof head, &got) &&
            FormatOfPath(path) == Format::Unknown) {
            walk.Failed(path, "cannot open it to see whether it is an image: " + LastSystemError());
            continue;
        }
        if (LooksLikeImage(path, head, got))
            walk.inputs->push_back({path, below, std::string()});
    }
}

// An operand of -r that is a directory: the files below it.
void WalkOperand(Walk &walk, const std::string &operand)
{
    Directory top;
    top.path = operand;
#ifndef _WIN32
    // A link given as the operand itself is followed.
    top.fd = LongOpen(operand.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top.fd < 0) {
        walk.Failed(operand, "cannot read the directory: " + LastSystemError());
        return;
    }
    WalkDirectory(walk, top, "", 0);
    if (top.fd >= 0)
        close(top.fd);
#else
    WalkDirectory(walk, top, "", 0);
#endif
}

bool IsDirectoryPath(const std::string &path)
{
    struct stat status;
#ifndef _WIN32
    return LongStat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
#else
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

int MakeDirectory(const std::string &path)
{
#ifdef _WIN32
    return _mkdir(path.c_str());
#else
    return LongMakeDirectory(path.c_str(), 0777);
#endif
}

}  // namespace

void ExpandInputs(const std::vector<std::string> &operands, bool recursive,
                  const std::string &skip, std::vector<BatchInput> *inputs)
{
    Walk walk{IdentityOf(skip), skip, inputs};
    for (const std::string &operand : operands) {
        if (recursive && operand != "-" && IsDirectoryPath(operand))
            WalkOperand(walk, operand);
        else
            inputs->push_back({operand, operand.substr(BaseNameStart(operand)), std::string()});
    }
}

bool MakeParentDirectories(const std::string &root, const std::string &path, std::string *error)
{
    // Each directory between root and the file's name, from the top down.
    for (size_t slash = path.find('/', root.size()); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string directory = path.substr(0, slash);
        if (MakeDirectory(directory) == 0)
            continue;
        std::string reason = std::strerror(errno);
        if (!IsDirectoryPath(directory)) {
            *error = "cannot create the directory " + directory + ": " + reason;
            return false;
        }
    }
    return true;
}
