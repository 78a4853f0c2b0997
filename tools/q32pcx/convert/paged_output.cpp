// One output of many pages, committed whole or discarded.
#include "tools/q32pcx/convert/paged_output.h"

#include <cstdio>

#include "tools/q32pcx/files/failure.h"

void PrintOutputFailure(const std::string &out, const std::string &message)
{
    std::fprintf(stderr, "q32pcx: %s: %s\n", out.c_str(), message.c_str());
}

bool PagedOutputWanted(const std::vector<std::string> &inputs, const std::string &out,
                       const OutputRules &rules, int *status)
{
    std::string error;
    OutputDecision decision = DecideOutput(inputs, out, rules, &error);
    if (decision == OutputDecision::Skip)
        *status = exitSuccess;
    if (decision == OutputDecision::Refuse) {
        PrintOutputFailure(out, error);
        *status = exitFileFailed;
    }
    return decision == OutputDecision::Write;
}

int EndPagedOutput(OutputFile *output, const std::string &out, bool sound, bool pageFailed,
                   bool partial)
{
    std::string error;
    if (sound && !output->Commit(&error)) {
        PrintOutputFailure(out, error);
        sound = false;
    }
    if (!sound) {
        output->Discard();
        if (pageFailed)
            PrintOutputFailure(out, "not written, since a page failed");
        return exitFileFailed;
    }
    return partial ? exitFileFailed : exitSuccess;
}
