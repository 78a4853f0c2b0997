// The inputs of a batch of `convert`: the operands as given, or with -r the image files
// found below the directories among them, each with the name its output takes under
// -o DIR (the path below the directory walked, or the file's own name).
#pragma once

#include <string>
#include <vector>

#include "tools/q32pcx/failure/failure.h"

struct BatchInput {
    std::string path;      // as the tool opens it
    std::string relative;  // the output's name under DIR, extension still the input's
    std::string failure;   // an entry the walk could not take: why (then no relative)
};

// The operands in order; with recursive, a directory gives the files below it, sorted
// by name, the directories first walked where they stand. A walk takes regular files
// (and links to them) whose first bytes or extension show an image the tool reads,
// skips names starting with '.' (the tool's own temporaries among them) and the
// directory skip (the outputs' own, so that a second run does not take them in), and
// does not follow links to directories (no loops). Without recursive a directory stays
// an input of its own, to fail as one. The walk goes through open directories, so that
// no depth or length of path stops it; an entry it cannot take (a directory that cannot
// be read, an entry that cannot be looked at, a file that cannot be opened to see what
// it is, on Windows a file named as a device) is an input of its own with its failure,
// and the walk goes on.
void ExpandInputs(const std::vector<std::string> &operands, bool recursive,
                  const std::string &skip, std::vector<BatchInput> *inputs);

// Creates the directories of path below root that do not exist yet (as mkdir -p, with
// the mode of a new directory); false with *failure set (an output's) when one cannot be
// made.
bool MakeParentDirectories(const std::string &root, const std::string &path, FileFailure *failure);
