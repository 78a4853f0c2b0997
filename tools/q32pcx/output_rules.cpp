// Whether `convert` may write an output where it would go.
#include "tools/q32pcx/output_rules.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "tools/q32pcx/formats.h"

namespace {

// Compares the files and not their names, so a symbolic or hard link to the input is recognised.
// If either can't be looked up, they count as different, which covers an output that doesn't exist
// yet.
bool SameFile(const std::string &a, const std::string &b)
{
    struct stat first, second;
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0)
        return false;
#ifdef _WIN32
    // Names are compared without regard to case here, since st_ino doesn't identify a file on
    // Windows.
    return Lower(a) == Lower(b);
#else
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

enum class OutputState { Absent, Writable, ReadOnly };

// An existing output that its owner may not write (mode 0444) is replaced only with
// --force, whoever runs the tool (root too, who could write it anyway).
OutputState ExistingOutput(const std::string &path)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return OutputState::Absent;
    bool writable = (status.st_mode & S_IWUSR) != 0;
#ifndef _WIN32
    // The owner's bit says nothing about another user: a file of mode 0644 owned by someone else
    // has it set, yet access turns the caller down.
    if (geteuid() != 0 && geteuid() != status.st_uid)
        writable = access(path.c_str(), W_OK) == 0;
#endif
    return writable ? OutputState::Writable : OutputState::ReadOnly;
}

}  // namespace

// The order of the tests decides the answer: with noClobber an existing output is skipped even if
// it is also an input. The reason is filled in only for Refuse.
OutputDecision DecideOutput(const std::vector<std::string> &inputs, const std::string &out,
                            const OutputRules &rules, std::string *why)
{
    if (out == "-")
        return OutputDecision::Write;
    OutputState state = ExistingOutput(out);
    if (state != OutputState::Absent && rules.noClobber)
        return OutputDecision::Skip;
    for (const std::string &in : inputs) {
        // Tested without looking at force, so --force never lets an output replace its input.
        if (in != "-" && SameFile(in, out)) {
            *why = "the output would replace the input; choose another name";
            return OutputDecision::Refuse;
        }
    }
    if (state == OutputState::ReadOnly && !rules.force) {
        *why = "the output " + out + " exists and is read-only; --force replaces it";
        return OutputDecision::Refuse;
    }
    return OutputDecision::Write;
}

bool IsDirectory(const std::string &path)
{
    struct stat status;
    // stat follows links, so a link to a directory counts; a path that can't be looked up doesn't.
    return stat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR;
}
