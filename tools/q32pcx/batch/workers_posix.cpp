// Worker processes for `convert -j N`, natively: forked, each taking the next job.
#include "tools/q32pcx/batch/workers.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int maxWorkers = 256;

// The live workers, for the signal handler: 0 where none.
volatile std::sig_atomic_t workerIds[maxWorkers];

// The tool tells a worker the next job's index; the worker answers with the index and
// the outcome once the job is done.
struct Answer {
    uint32_t index;
    JobOutcome outcome;
};

struct Worker {
    pid_t pid = 0;
    int channel = -1;   // socket: jobs out, answers in
    int messages = -1;  // the worker's standard error, read end
    bool busy = false;
    size_t job = 0;
    std::string pending;  // messages of the job in hand
};

bool SendAll(int fd, const void *data, size_t size)
{
    const char *at = (const char *)data;
    while (size > 0) {
        ssize_t sent = send(fd, at, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        at += sent;
        size -= (size_t)sent;
    }
    return true;
}

// False at the end of the stream (the other side has gone) or on an error.
bool ReceiveAll(int fd, void *data, size_t size)
{
    char *at = (char *)data;
    while (size > 0) {
        ssize_t got = recv(fd, at, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= (size_t)got;
    }
    return true;
}

// Reads what the worker has written on its standard error so far; false once it has
// closed it.
bool DrainMessages(Worker &worker)
{
    char chunk[4096];
    for (;;) {
        ssize_t got = read(worker.messages, chunk, sizeof chunk);
        if (got > 0) {
            worker.pending.append(chunk, (size_t)got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

// The worker's side: jobs until the tool closes the channel.
[[noreturn]] void ServeJobs(int channel, const std::function<JobOutcome(size_t)> &run)
{
    uint32_t index;
    while (ReceiveAll(channel, &index, sizeof index)) {
        JobOutcome outcome = run(index);
        std::fflush(stdout);
        std::fflush(stderr);
        Answer answer{index, outcome};
        if (!SendAll(channel, &answer, sizeof answer))
            break;
    }
    std::fflush(stdout);
    _exit(0);
}

bool Start(Worker &worker, const std::vector<Worker> &others,
           const std::function<JobOutcome(size_t)> &run)
{
    int channel[2], messages[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return false;
    if (pipe2(messages, O_CLOEXEC) != 0) {
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {channel[0], channel[1], messages[0], messages[1]})
            close(fd);
        return false;
    }
    if (pid == 0) {
        for (const Worker &other : others) {
            if (other.pid) {
                close(other.channel);
                close(other.messages);
            }
        }
        for (volatile std::sig_atomic_t &id : workerIds)
            id = 0;  // this worker has none of its own
        close(channel[0]);
        close(messages[0]);
        dup2(messages[1], 2);
        close(messages[1]);
        ServeJobs(channel[1], run);
    }
    close(channel[1]);
    close(messages[1]);
    fcntl(messages[0], F_SETFL, fcntl(messages[0], F_GETFL) | O_NONBLOCK);
    worker.pid = pid;
    worker.channel = channel[0];
    worker.messages = messages[0];
    return true;
}

void Register(int slot, pid_t pid)
{
    workerIds[slot] = (std::sig_atomic_t)pid;
}

std::string EndOf(int status)
{
    if (WIFSIGNALED(status))
        return std::string("the worker process converting it ended by signal ") +
               std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "the worker process converting it ended early (exit status " +
           std::to_string(WEXITSTATUS(status)) + ")";
}

}  // namespace

int AvailableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? (int)online : 1;
}

void RunInWorkers(size_t count, int workers, const std::function<JobOutcome(size_t)> &run,
                  const std::function<void(size_t, const JobResult &)> &finished,
                  const std::function<void()> &waiting)
{
    if (workers > maxWorkers)
        workers = maxWorkers;
    if ((size_t)workers > count)
        workers = (int)count;
    if (workers <= 1) {
        RunJobsHere(count, run, finished);
        return;
    }
    std::vector<Worker> pool(workers);
    size_t next = 0;
    int live = 0;
    for (int slot = 0; slot < workers; ++slot) {
        if (!Start(pool[slot], pool, run))
            break;  // fewer workers than asked: the others share the jobs
        Register(slot, pool[slot].pid);
        ++live;
    }
    if (live == 0) {
        RunJobsHere(count, run, finished);
        return;
    }
    auto give = [&](Worker &worker) {
        while (next < count) {
            uint32_t index = (uint32_t)next;
            if (!SendAll(worker.channel, &index, sizeof index))
                break;
            worker.busy = true;
            worker.job = next++;
            return;
        }
        shutdown(worker.channel, SHUT_WR);  // no more jobs: the worker ends
    };
    for (Worker &worker : pool)
        if (worker.pid)
            give(worker);

    while (live > 0) {
        std::vector<pollfd> events;
        std::vector<int> owners;
        for (int slot = 0; slot < workers; ++slot) {
            if (!pool[slot].pid)
                continue;
            events.push_back({pool[slot].channel, POLLIN, 0});
            events.push_back({pool[slot].messages, POLLIN, 0});
            owners.push_back(slot);
            owners.push_back(slot);
        }
        int ready = poll(events.data(), events.size(), 100);
        if (ready <= 0) {
            if (ready < 0 && errno != EINTR)
                break;
            waiting();
            continue;
        }
        for (size_t k = 0; k < events.size(); ++k) {
            if (!events[k].revents)
                continue;
            Worker &worker = pool[owners[k]];
            if (!worker.pid)
                continue;
            if (k % 2 == 1) {
                DrainMessages(worker);
                continue;
            }
            Answer answer;
            bool answered = ReceiveAll(worker.channel, &answer, sizeof answer);
            DrainMessages(worker);  // written before the answer: all there now
            if (answered && worker.busy && answer.index == worker.job) {
                JobResult result;
                result.outcome = answer.outcome;
                result.messages.swap(worker.pending);
                worker.busy = false;
                finished(worker.job, result);
                give(worker);
                continue;
            }
            // The worker has ended: the job in hand, if any, failed with it.
            pid_t pid = worker.pid;
            Register(owners[k], 0);
            close(worker.channel);
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            while (DrainMessages(worker)) {
            }
            close(worker.messages);
            worker.pid = 0;
            --live;
            if (worker.busy) {
                JobResult result;
                result.messages.swap(worker.pending);
                result.trouble = EndOf(status);
                worker.busy = false;
                finished(worker.job, result);
            }
        }
    }
    // Jobs no worker could take (every worker ended early) run here.
    for (; next < count; ++next) {
        JobResult result;
        result.outcome = run(next);
        finished(next, result);
    }
}

bool IsSliceWorker()
{
    return false;  // workers are forked, and served by RunInWorkers
}

bool WorkersReadTheCommandLine()
{
    return false;
}

bool ServeWorkerSlice(size_t, const std::function<JobOutcome(size_t)> &)
{
    return false;
}

void StopWorkersFromSignal(int signal)
{
    for (volatile std::sig_atomic_t &id : workerIds) {
        pid_t pid = (pid_t)id;
        if (pid > 0) {
            kill(pid, signal);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            id = 0;
        }
    }
}
