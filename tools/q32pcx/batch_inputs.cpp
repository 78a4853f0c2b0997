// The inputs of a batch: operands, and the files below directories with -r.
#include "tools/q32pcx/batch_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "tools/q32pcx/common.h"
#include "tools/q32pcx/formats.h"

#ifdef _WIN32
#include <direct.h>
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
// file named for a format the tool reads (a damaged one then fails as such).
bool LooksLikeImage(const std::string &path)
{
    if (FormatOfPath(path) != Format::Unknown)
        return true;
    unsigned char head[formatHeadBytes] = {};
    size_t got = 0;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    }
    return FormatOfContent(head, got) != Format::Unknown;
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
#endif

std::string Joined(const std::string &directory, const std::string &name)
{
    if (directory.empty())
        return name;
    char last = directory.back();
    return last == '/' || last == '\\' ? directory + name : directory + "/" + name;
}

struct Walk {
    Identity skip;
    std::string skipName;  // Windows: the outputs' directory as given
    std::vector<BatchInput> *inputs;
    std::string *error;
};

bool WalkDirectory(Walk &walk, const std::string &directory, const std::string &relative)
{
    DIR *dir = opendir(directory.c_str());
    if (!dir) {
        *walk.error = "'" + directory + "': cannot read the directory: " + LastSystemError();
        return false;
    }
    std::vector<std::string> names;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            names.push_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        std::string path = Joined(directory, name);
        std::string below = relative.empty() ? name : relative + "/" + name;
        struct stat status;
        if (stat(path.c_str(), &status) != 0)
            continue;  // a dangling link, or gone since the listing
        if (IsSkipped(status, walk.skip))
            continue;
        if (S_ISDIR(status.st_mode)) {
#ifndef _WIN32
            struct stat link;
            if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
                continue;  // not followed: a link may lead back up the tree
#else
            if (!walk.skipName.empty() && SpelledAlike(path, walk.skipName))
                continue;
#endif
            if (!WalkDirectory(walk, path, below))
                return false;
        } else if (S_ISREG(status.st_mode) && LooksLikeImage(path)) {
            walk.inputs->push_back({path, below});
        }
    }
    return true;
}

bool IsDirectoryPath(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int MakeDirectory(const std::string &path)
{
#ifdef _WIN32
    return _mkdir(path.c_str());
#else
    return mkdir(path.c_str(), 0777);
#endif
}

}  // namespace

bool ExpandInputs(const std::vector<std::string> &operands, bool recursive,
                  const std::string &skip, std::vector<BatchInput> *inputs, std::string *error)
{
    Walk walk{IdentityOf(skip), skip, inputs, error};
    for (const std::string &operand : operands) {
        if (recursive && operand != "-" && IsDirectoryPath(operand)) {
            if (!WalkDirectory(walk, operand, ""))
                return false;
        } else {
            inputs->push_back({operand, operand.substr(BaseNameStart(operand))});
        }
    }
    return true;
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
