// Whether `convert` may write an output: an existing one is left alone with
// --no-clobber, replaced when its owner may write it or with --force, and an input is
// never replaced by an output.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/path_name.h"

struct OutputRules {
    bool force = false;      // --force, -f: replace outputs the user may not write
    bool noClobber = false;  // --no-clobber, -n: leave existing outputs, counted as skipped
    // Every input of the run by file identity (FileIdentityKey), with its name: no output
    // may replace one, whichever job it belongs to.
    std::map<std::string, std::string> runInputs;
};

// The inputs by identity ("-" by standard input's file, when it is one), for
// OutputRules::runInputs; taken before anything is written.
std::map<std::string, std::string> InputsByIdentity(const std::vector<std::string> &inputs);

enum class OutputDecision { Write, Skip, Refuse };

// What DecideOutput takes from its caller, and what it saw for the output's creation
// (OutputFile::Create), so that neither looks at a file twice.
struct OutputLook {
    // In: the inputs' FileIdentityKeys where the caller has them already, in the order
    // of the inputs (an empty or missing one is looked up by name).
    std::vector<std::string> inputIdentities;
    // In: the output's directory and name as the plan split them (its path is the one
    // decided on); empty when the caller has no plan, and then they are split here.
    OutputPlace place;
    // Out, natively: the output's path is no symbolic link, and replacedMode is what
    // lstat said of it: the permission bits of the regular file there, -1 for none.
    bool seen = false;
    int replacedMode = -1;
};

// What to do with out ("-" for standard output), written from inputs ("-" for standard
// input); *failure (an output's) says why for Refuse. Files are compared by identity, never by name:
// ./a.pcx, a link to a.pcx and, on Windows, A.PCX are a.pcx; standard input and standard
// output are the files they are open on, when they are files.
OutputDecision DecideOutput(const std::vector<std::string> &inputs, const std::string &out,
                            const OutputRules &rules, FileFailure *failure,
                            OutputLook *look = nullptr);

bool IsDirectory(const std::string &path);
