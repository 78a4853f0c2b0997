// One output of many pages, committed whole or discarded.
#include "tools/q32pcx/convert/paged_output.h"

// An empty result means that the caller goes on. DecideOutput puts its reason for a refusal in
// refused, and that is told here.
CommandEnd PagedOutputUnwanted(const std::vector<std::string> &inputs, const std::string &out,
                               const OutputRules &rules)
{
    FileFailure refused;
    OutputDecision decision = DecideOutput(inputs, out, rules, &refused);
    if (decision == OutputDecision::Skip)
        return exitSuccess;
    if (decision == OutputDecision::Refuse) {
        TellFailure(out, refused.message);
        return exitFileFailed;
    }
    return std::nullopt;
}

int EndPagedOutput(OutputFile *output, const std::string &out, bool sound, bool pageFailed,
                   bool partial)
{
    FileFailure failure;
    // A failed commit clears sound, so it takes the same way out as a failed page: discarded, with
    // exitFileFailed. Commit is not tried for an unsound output.
    if (sound && !output->Commit(&failure)) {
        TellFailure(out, failure.message);
        sound = false;
    }
    if (!sound) {
        output->Discard();
        if (pageFailed)
            TellFailure(out, "not written, since a page failed");
        return exitFileFailed;
    }
    return partial ? exitFileFailed : exitSuccess;
}
