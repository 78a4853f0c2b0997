// The parts of a path.
#pragma once

#include <cstddef>
#include <string>

// Where the file name of a path starts (after the last / or \).
size_t BaseNameStart(const std::string &path);
// Where the extension of a path's file name starts: at the name's last dot (".pcx" is
// all extension); path.size() when the name has no dot.
size_t ExtensionStart(const std::string &path);

// An output's directory and file name, split once where its path is planned and read
// by the steps that make it (its temporary, its limits, its mode) instead of each
// splitting the path again.
struct OutputPlace {
    std::string directory;  // with its last separator; empty for the current directory
    std::string name;
    std::string path() const { return directory + name; }
};
OutputPlace PlaceOf(const std::string &path);
