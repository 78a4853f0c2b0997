// Whether `convert` may write an output where it would go.
#include "tools/q32pcx/files/output_rules.h"

#include <sys/stat.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/files/output_rules_platform.h"

namespace {

// The input of the run that is the file of key, nullptr when none is.
const std::string *RunInputOf(const OutputRules &rules, const std::string &key)
{
    // An equal key is found at once; SameFile goes through the entries only after that misses,
    // since two keys of one file need not be equal as strings.
    auto found = rules.runInputs.find(key);
    if (found != rules.runInputs.end())
        return &found->second;
    for (const auto &entry : rules.runInputs)  // keys of an unknown volume
        if (SameFile(entry.first, key))
            return &entry.second;
    return nullptr;
}

// Standard output that is a file (1<> g.pgm) is written as it stands, never renamed
// into place: it must be none of the inputs, standard input's file included.
OutputDecision DecideStandardOutput(const std::vector<std::string> &inputs,
                                    const OutputRules &rules, FileFailure *failure)
{
    std::string identity = StandardStreamIdentityKey(1);
    // Without an identity there is no file to compare the inputs with, so the write goes ahead.
    if (identity.empty())
        return OutputDecision::Write;
    std::string input;
    for (const std::string &in : inputs)
        if (SameFile(InputIdentityKey(in), identity))
            input = in;
    // The job's own inputs come before the run's, so the message names one of them when both
    // match.
    const std::string *other = RunInputOf(rules, identity);
    if (input.empty() && other)
        input = *other;
    if (input.empty())
        return OutputDecision::Write;
    FailOutput(failure, "standard output is the file " +
                            (input == "-" ? std::string("standard input reads") : input) +
                            ": it would be written over; write the output to another file");
    return OutputDecision::Refuse;
}

}  // namespace

OutputDecision DecideOutput(const std::vector<std::string> &inputs, const std::string &out,
                            const OutputRules &rules, FileFailure *failure, OutputLook *look)
{
    // Leaves before the look: --no-clobber and --force have no say over standard output, and *look
    // stays as the caller gave it.
    if (out == "-")
        return DecideStandardOutput(inputs, rules, failure);
    ExistingOutput existing = LookAtOutput(out, look);
    OutputState state = existing.state;
    // Comes before the identity checks and before force is read: with --no-clobber an existing
    // output is skipped, even one that is also an input or given with --force.
    if (state != OutputState::Absent && rules.noClobber)
        return OutputDecision::Skip;
    const std::string &identity = existing.identity;
    if (!identity.empty()) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string &in = inputs[i];
            // Keys pair with inputs by index: for three inputs and the keys {"k", ""}, the first
            // is compared by "k", the second and third are looked up by name.
            bool known = look && i < look->inputIdentities.size() &&
                         !look->inputIdentities[i].empty();
            if (SameFile(known ? look->inputIdentities[i] : InputIdentityKey(in), identity)) {
                FailOutput(failure, "the output would replace the input; choose another name");
                return OutputDecision::Refuse;
            }
        }
        if (const std::string *other = RunInputOf(rules, identity)) {
            FailOutput(failure, "the output " + out + " would replace " + *other +
                                    ", an input of this run; choose another name");
            return OutputDecision::Refuse;
        }
    }
    // Force lifts this refusal alone; the input checks above have already returned, so --force
    // cannot get an input replaced.
    if (state == OutputState::ReadOnly && !rules.force) {
        FailOutput(failure, "the output " + out + " exists and is read-only; --force replaces it");
        return OutputDecision::Refuse;
    }
    return OutputDecision::Write;
}

std::map<std::string, std::string> InputsByIdentity(const std::vector<std::string> &inputs)
{
    std::map<std::string, std::string> identities;
    for (const std::string &in : inputs) {
        std::string key = InputIdentityKey(in);
        // An input without a key is left out, as it could match nothing. emplace keeps the first
        // name of a file given twice: after a.pcx, ./a.pcx adds nothing.
        if (!key.empty())
            identities.emplace(key, in);
    }
    return identities;
}

bool IsDirectory(const std::string &path)
{
    struct stat status;
    // A path that cannot be looked at counts as no directory.
    return LongStat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR;
}
