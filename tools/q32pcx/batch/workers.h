// Worker processes for the batches of `convert -j N`. The module is one per process (its
// line array, its dialog table and the host's callbacks are shared by every call), so
// files are converted side by side in processes of their own,
// never in threads: natively forked from the tool once the module is loaded, each
// handed its next few files before it is done with the ones it holds, its messages (its
// standard error) coming back to the tool with each file's answer, which prints each
// file's as a whole when the file is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/q32pcx/failure/failure.h"

// What a job did with its images (the pages of a DCX file, the one image of any other
// file): how many it converted, how many failed, how many it left alone (--no-clobber).
struct JobOutcome {
    uint32_t converted = 0, failed = 0, skipped = 0;
    // Of those failed, the ones whose output found the disk full: any ends the batch.
    uint32_t diskFull = 0;
};

struct JobResult {
    JobOutcome outcome{0, 1, 0};  // a job its worker did not finish: one failure
    std::string messages;  // what the job wrote on standard error, whole lines
    std::string trouble;   // the worker's own end, when it ended before the job did
};

// The cores this process may run on (its affinity), at least 1.
int AvailableCores();

// Runs run(i) for every i in [0, count) in up to workers processes and calls finished
// in this process as each job ends, in the order they end. A job whose outcome found the
// disk full ends the batch: no job is started after it, the jobs running finish, and
// finished is called for none that was not started. While the workers are busy,
// waiting is called every tenth of a second. With one worker the jobs run here, one
// after the other, their messages printed as they come (JobResult::messages stays
// empty). Natively the workers are forked and handed files a few at a time, fewer as
// the batch nears its end and one at a time at its end;
// on Windows each is the tool started again (ServeWorkerSlice), taking every Nth file,
// and prints its messages itself, a whole line at a time.
// hand: on Windows, what each worker is handed with its jobs so that it runs them as the
// tool planned them instead of planning the batch again: the records of the jobs of its
// slice of count (every Nth from the Kth), as the caller encodes them; nullptr, or an
// empty record, hands nothing (the worker plans). Natively unused: a forked worker has
// the plan in its memory.
using JobsHand = std::function<std::string(size_t count, const std::vector<size_t> &jobs)>;
void RunInWorkers(size_t count, int workers, const std::function<JobOutcome(size_t)> &run,
                  const std::function<void(size_t, const JobResult &)> &finished,
                  const std::function<void()> &waiting, const JobsHand &hand = nullptr);

// Runs run(i) for every i in [0, count) here, one after the other, calling finished
// after each: a batch with one worker, or one no worker could be started for. A job that
// found the disk full is the last.
void RunJobsHere(size_t count, const std::function<JobOutcome(size_t)> &run,
                 const std::function<void(size_t, const JobResult &)> &finished);

// Whether this process is a worker the tool started on Windows: it draws nothing.
bool IsSliceWorker();
// Whether workers handed nothing read the tool's command line again (Windows, where each
// is the tool started again): then they cannot read what the tool took from standard
// input. Workers handed their jobs' records read only the conversion's options there.
bool WorkersReadTheCommandLine();
// In a worker the tool started on Windows with a hand (RunInWorkers): true with the
// records in *records, or with *error when what it was handed cannot be read. False in
// any other process.
bool RecordsHandedToThisWorker(std::string *records, FileFailure *failure);
// The jobs of this worker's slice of a batch of count (ServeWorkerSlice runs them);
// empty in any other process.
std::vector<size_t> JobsOfThisWorker(size_t count);
// In a worker the tool started on Windows: runs the jobs of this worker's slice and
// answers for each, then true; false in any other process.
bool ServeWorkerSlice(size_t count, const std::function<JobOutcome(size_t)> &run);

// For the handler of a signal that ends the tool: sends the signal on to every worker
// and waits until each has removed its temporary and ended. Safe in a signal handler.
void StopWorkersFromSignal(int signal);
