// One output of many pages, committed whole or discarded.
#include "tools/q32pcx/convert/paged_output.h"

CommandEnd PagedOutputUnwanted(const std::vector<std::string> &inputs, const std::string &out,
                               const OutputRules &rules)
{
    std::string error;
    OutputDecision decision = DecideOutput(inputs, out, rules, &error);
    if (decision == OutputDecision::Skip)
        return exitSuccess;
    if (decision == OutputDecision::Refuse) {
        TellFailure(out, error);
        return exitFileFailed;
    }
    return std::nullopt;
}

int EndPagedOutput(OutputFile *output, const std::string &out, bool sound, bool pageFailed,
                   bool partial)
{
    std::string error;
    if (sound && !output->Commit(&error)) {
        TellFailure(out, error);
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
