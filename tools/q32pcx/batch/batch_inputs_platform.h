// What the walk of a batch's directories asks of the system, one half a platform
// (batch_inputs_posix.cpp, batch_inputs_win32.cpp): natively through open directories,
// their entries looked at relative to them, so that no depth or length of path stops
// it; on Windows by path.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

// A directory being walked.
struct Directory {
    std::string path;  // as the tool names it in messages and opens its files
    int fd = -1;       // natively open; -1 on Windows
};

// The outputs' own directory, which the walk leaves out (a second run does not take
// them in): natively by its identity, on Windows by its spelling (no inode numbers).
struct SkippedDirectory {
    std::string path;
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// An entry the walk cannot take, and why.
using WalkFailed = std::function<void(const std::string &path, const std::string &why)>;

// path/name, with no second slash.
std::string JoinedPath(const std::string &directory, const std::string &name);

SkippedDirectory SkippedDirectoryOf(const std::string &path);
// Whether the entry at path, as stat (following links) found it, is the outputs' directory.
bool IsSkipped(const SkippedDirectory &skip, const std::string &path, const struct stat &status);

// The directory of an operand, ready to walk (a link given as the operand is followed);
// false (the system's reason left) when it cannot be read.
bool OpenWalkTop(Directory *top);
void CloseWalkTop(Directory &top);
// False once the walk cannot go on in the directory (natively: it could not be opened
// again after a deep subdirectory); the walk has told why.
bool CanGoOn(const Directory &directory);

// The names in the directory but "." and those starting with '.'; false (the system's
// reason left) when it cannot be read, or stops being readable part way.
bool ListNames(const Directory &directory, std::vector<std::string> *names);
// stat of an entry of the directory, following links: 0, or -1 with errno set.
int StatEntry(const Directory &directory, const std::string &name, struct stat *status);
// The first bytes of a file in the directory; false (the system's reason left) when it
// cannot be opened.
bool ReadHead(const Directory &directory, const std::string &name, unsigned char *head,
              size_t size, size_t *got);
// Walks the subdirectory name of parent with walk, unless it is a link (not followed:
// it may lead back up the tree); what cannot be walked goes to failed.
void WalkSubdirectory(Directory &parent, const std::string &name, int depth,
                      const std::function<void(Directory &child)> &walk, const WalkFailed &failed);

// Why an entry cannot be opened by its name (on Windows one the system takes for a
// device), by its name before it is looked at and by what stat said after; nullptr
// when nothing stands in the way.
const char *RefusedName(const std::string &name);
const char *RefusedEntry(const struct stat &status);

bool IsDirectoryPath(const std::string &path);
// mkdir with the mode of a new directory: 0, or -1 with errno set.
int MakeDirectory(const std::string &path);
