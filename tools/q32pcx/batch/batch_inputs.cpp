// The inputs of a batch: operands, and the files below directories with -r. What the
// walk asks of the system is each platform's (batch_inputs_posix.cpp, _win32.cpp).
#include "tools/q32pcx/batch/batch_inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/q32pcx/batch/batch_inputs_platform.h"
#include "tools/q32pcx/formats/formats.h"
#include "tools/q32pcx/files/path_name.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

// Whether a file found in a walk is one to convert: an image by its first bytes, or a
// file named for a format the tool reads (a damaged one then fails as such). head: its
// first bytes, got of them.
bool LooksLikeImage(const std::string &path, const unsigned char *head, size_t got)
{
    return FormatOfPath(path) != Format::Unknown || FormatOfContent(head, got) != Format::Unknown;
}

struct Walk {
    SkippedDirectory skip;
    std::vector<BatchInput> *inputs;

    // An entry the walk cannot take: a failure of its own, in its place in the batch.
    void Failed(const std::string &path, const std::string &why)
    {
        inputs->push_back({path, std::string(), why});
    }
};

// The files below directory, sorted by name, each subdirectory walked where it stands.
void WalkDirectory(Walk &walk, Directory &directory, const std::string &relative, int depth)
{
    std::vector<std::string> names;
    if (!ListNames(directory, &names))
        walk.Failed(directory.path, "cannot read the directory: " + LastSystemError());
    std::sort(names.begin(), names.end());
    WalkFailed failed = [&walk](const std::string &path, const std::string &why) {
        walk.Failed(path, why);
    };
    for (const std::string &name : names) {
        if (!CanGoOn(directory))
            return;  // told already
        std::string path = JoinedPath(directory.path, name);
        std::string below = relative.empty() ? name : relative + "/" + name;
        if (const char *why = RefusedName(name)) {
            walk.Failed(path, why);
            continue;
        }
        struct stat status;
        if (StatEntry(directory, name, &status) != 0) {
            // A dangling link, or gone since the listing, is no file to convert; what
            // cannot even be looked at (a directory that may not be searched) is.
            if (errno != ENOENT)
                walk.Failed(path, "cannot look at it: " + LastSystemError());
            continue;
        }
        if (IsSkipped(walk.skip, path, status))
            continue;
        if (S_ISDIR(status.st_mode)) {
            WalkSubdirectory(
                directory, name, depth,
                [&](Directory &child) { WalkDirectory(walk, child, below, depth + 1); }, failed);
            continue;
        }
        if (const char *why = RefusedEntry(status)) {
            walk.Failed(path, why);
            continue;
        }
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
    if (!OpenWalkTop(&top)) {
        walk.Failed(operand, "cannot read the directory: " + LastSystemError());
        return;
    }
    WalkDirectory(walk, top, "", 0);
    CloseWalkTop(top);
}

}  // namespace

std::string JoinedPath(const std::string &directory, const std::string &name)
{
    if (directory.empty())
        return name;
    char last = directory.back();
    return last == '/' || last == '\\' ? directory + name : directory + "/" + name;
}

void ExpandInputs(const std::vector<std::string> &operands, bool recursive,
                  const std::string &skip, std::vector<BatchInput> *inputs)
{
    Walk walk{SkippedDirectoryOf(skip), inputs};
    for (const std::string &operand : operands) {
        if (recursive && operand != "-" && IsDirectoryPath(operand))
            WalkOperand(walk, operand);
        else
            inputs->push_back({operand, operand.substr(BaseNameStart(operand)), std::string()});
    }
}

bool MakeParentDirectories(const std::string &root, const std::string &path, FileFailure *failure)
{
    // Each directory between root and the file's name, from the top down.
    for (size_t slash = path.find('/', root.size()); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string directory = path.substr(0, slash);
        if (MakeDirectory(directory) == 0)
            continue;
        std::string reason = std::strerror(errno);
        if (!IsDirectoryPath(directory))
            return FailOutput(failure, "cannot create the directory " + directory + ": " + reason);
    }
    return true;
}
