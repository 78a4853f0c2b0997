// Whether `convert` may write an output: an existing one is left alone with
// --no-clobber, replaced when its owner may write it or with --force, and an input is
// never replaced by an output.
#pragma once

#include <string>
#include <vector>

struct OutputRules {
    bool force = false;      // --force, -f: replace outputs the user may not write
    bool noClobber = false;  // --no-clobber, -n: leave existing outputs, counted as skipped
};

enum class OutputDecision { Write, Skip, Refuse };

// What to do with out ("-" for standard output), written from inputs ("-" for standard
// input); *why says why for Refuse.
OutputDecision DecideOutput(const std::vector<std::string> &inputs, const std::string &out,
                            const OutputRules &rules, std::string *why);

bool IsDirectory(const std::string &path);
