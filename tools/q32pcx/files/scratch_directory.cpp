#include "host/host.h"
#include "tools/q32pcx/files/scratch_directory.h"

#include <cstdio>
#include <vector>

#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/files/scratch_directory_platform.h"

void RemoveScratchDirectory(const std::string &path, const std::vector<std::string> &names)
{
    // The handler keeps its record until the end: a signal half-way still removes the rest.
    for (const std::string &name : names)
        std::remove((path + name).c_str());
    std::string directory = path.substr(0, path.size() - 1);
    RemoveEmptyDirectory(directory);
    ForgetScratchDirectory();
}
