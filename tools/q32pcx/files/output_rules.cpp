// Whether `convert` may write an output where it would go.
#include "tools/q32pcx/files/output_rules.h"

#include <sys/stat.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/files/output_rules_platform.h"

OutputDecision DecideOutput(const std::vector<std::string> &inputs, const std::string &out,
                            const OutputRules &rules, std::string *why, OutputLook *look)
{
    if (out == "-")
        return OutputDecision::Write;
    ExistingOutput existing = LookAtOutput(out, look);
    OutputState state = existing.state;
    if (state != OutputState::Absent && rules.noClobber)
        return OutputDecision::Skip;
    const std::string &identity = existing.identity;
    if (!identity.empty()) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string &in = inputs[i];
            bool known = look && i < look->inputIdentities.size() &&
                         !look->inputIdentities[i].empty();
            if (in != "-" && (known ? look->inputIdentities[i] : FileIdentityKey(in)) == identity) {
                *why = "the output would replace the input; choose another name";
                return OutputDecision::Refuse;
            }
        }
        auto other = rules.runInputs.find(identity);
        if (other != rules.runInputs.end()) {
            *why = "the output " + out + " would replace " + other->second +
                   ", an input of this run; choose another name";
            return OutputDecision::Refuse;
        }
    }
    if (state == OutputState::ReadOnly && !rules.force) {
        *why = "the output " + out + " exists and is read-only; --force replaces it";
        return OutputDecision::Refuse;
    }
    return OutputDecision::Write;
}

std::map<std::string, std::string> InputsByIdentity(const std::vector<std::string> &inputs)
{
    std::map<std::string, std::string> identities;
    for (const std::string &in : inputs) {
        std::string key = in == "-" ? std::string() : FileIdentityKey(in);
        if (!key.empty())
            identities.emplace(key, in);
    }
    return identities;
}

bool IsDirectory(const std::string &path)
{
    struct stat status;
    return LongStat(path.c_str(), &status) == 0 && (status.st_mode & S_IFMT) == S_IFDIR;
}
