// Worker processes for `convert -j N`: what both platforms' halves share
// (workers_posix.cpp, workers_win32.cpp).
#include "tools/q32pcx/batch/workers.h"

void RunJobsHere(size_t count, const std::function<JobOutcome(size_t)> &run,
                 const std::function<void(size_t, const JobResult &)> &finished)
{
    for (size_t i = 0; i < count; ++i) {
        JobResult result;
        result.outcome = run(i);
        finished(i, result);
        if (result.outcome.diskFull)
            break;
    }
}
