// The walk of a batch's directories on Windows: by path, names the system takes for a
// device refused.
#include "tools/q32pcx/batch/batch_inputs_platform.h"

#include <cstdio>

#include <direct.h>
#include <dirent.h>

#include "tools/q32pcx/formats/formats.h"

namespace {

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

const char deviceName[] = "cannot open it: Windows takes its name for a device (CON, PRN, AUX, "
                          "NUL, COM1 to COM9, LPT1 to LPT9, whatever follows a dot); rename it";

}  // namespace

SkippedDirectory SkippedDirectoryOf(const std::string &path)
{
    SkippedDirectory skip;
    skip.path = path;
    return skip;
}

bool IsSkipped(const SkippedDirectory &skip, const std::string &path, const struct stat &status)
{
    return S_ISDIR(status.st_mode) && !skip.path.empty() && SpelledAlike(path, skip.path);
}

bool OpenWalkTop(Directory *)
{
    return true;
}

void CloseWalkTop(Directory &)
{
}

bool CanGoOn(const Directory &)
{
    return true;
}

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

int StatEntry(const Directory &directory, const std::string &name, struct stat *status)
{
    return stat(JoinedPath(directory.path, name).c_str(), status);
}

bool ReadHead(const Directory &directory, const std::string &name, unsigned char *head,
              size_t size, size_t *got)
{
    FILE *file = std::fopen(JoinedPath(directory.path, name).c_str(), "rb");
    if (!file)
        return false;
    *got = std::fread(head, 1, size, file);
    std::fclose(file);
    return true;
}

void WalkSubdirectory(Directory &parent, const std::string &name, int,
                      const std::function<void(Directory &child)> &walk, const WalkFailed &)
{
    Directory child;
    child.path = JoinedPath(parent.path, name);
    walk(child);
}

const char *RefusedName(const std::string &name)
{
    return NamedAsDevice(name) ? deviceName : nullptr;
}

const char *RefusedEntry(const struct stat &status)
{
    // A directory holds no devices: any other name the system takes for one is a file
    // that cannot be opened by its name as well.
    return S_ISCHR(status.st_mode) ? deviceName : nullptr;
}

bool IsDirectoryPath(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

int MakeDirectory(const std::string &path)
{
    return _mkdir(path.c_str());
}
