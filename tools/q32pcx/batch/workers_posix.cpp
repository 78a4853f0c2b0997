// Worker processes for `convert -j N`, natively: forked, each handed its jobs a few at a time.
#include "tools/q32pcx/batch/workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int maxWorkers = 256;
// At most this many jobs handed over at once. A worker answers for each job as it ends;
// being handed several spares the round trip between jobs and the tool a message a job.
constexpr size_t maxChunk = 64;
// A worker's standard error is rewound once it holds this much that was passed on.
constexpr off_t rewindAt = 16 * 1024;

// The live workers, for the signal handler: 0 where none.
volatile std::sig_atomic_t workerIds[maxWorkers];

// The tool hands a worker a chunk: a count, then that many job indices. The worker
// answers for each job once it is done: the index, the outcome and the messages the
// job wrote, so that a message always names its job however many are in hand.
struct Answer {
    uint32_t index;
    JobOutcome outcome;
    uint32_t messageBytes;  // this many bytes of messages follow
};
static_assert(sizeof(Answer) == 24, "the answer's layout is the same on both sides");
// An answer with this index says that the worker's standard error starts again at 0.
constexpr uint32_t rewound = UINT32_MAX;

// Raised by the worker whose job found the disk full (and by the tool when it hears of
// it), in memory every worker shares: each looks before it starts a job, so none starts
// one after it, whatever it has in hand.
using StopFlag = std::atomic<uint32_t>;
static_assert(StopFlag::is_always_lock_free, "the flag is shared between processes");

struct Worker {
    pid_t pid = 0;
    int channel = -1;   // socket: chunks out, answers in
    int messages = -1;  // the worker's standard error: a file in memory, shared with it
    std::deque<uint32_t> inHand;  // handed over, not yet answered for, in order
    std::string received;         // answers not yet whole
    off_t passedOn = 0;           // the end of the messages answered for
    bool open = true;             // jobs may still be handed over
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

// The bytes [from, to) of a file.
std::string ReadRange(int fd, off_t from, off_t to)
{
    std::string text(to > from ? (size_t)(to - from) : 0, '\0');
    size_t done = 0;
    while (done < text.size()) {
        ssize_t got = pread(fd, &text[done], text.size() - done, from + (off_t)done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += (size_t)got;
    }
    text.resize(done);
    return text;
}

// The worker's side, after a job: its answer with what it wrote on standard error since
// *start, and the file rewound once it has grown large. False when the tool has gone.
bool AnswerFor(int channel, uint32_t index, const JobOutcome &outcome, off_t *start)
{
    std::fflush(stdout);
    std::fflush(stderr);
    off_t end = lseek(2, 0, SEEK_CUR);
    if (end < *start)
        end = *start;
    std::string text = ReadRange(2, *start, end);
    Answer answer{index, outcome, (uint32_t)text.size()};
    text.insert(0, (const char *)&answer, sizeof answer);
    if (!SendAll(channel, text.data(), text.size()))
        return false;
    *start += (off_t)(text.size() - sizeof answer);
    if (end >= rewindAt && ftruncate(2, 0) == 0 && lseek(2, 0, SEEK_SET) == 0) {
        // Told after the fact: a tool that finds the file shorter than what it was
        // told of knows it was rewound, whether or not this answer reached it.
        *start = 0;
        Answer told{rewound, {}, 0};
        return SendAll(channel, &told, sizeof told);
    }
    return true;
}

// The worker's side: chunks of jobs until the tool closes the channel, or until a job
// (its own or another worker's) has found the disk full. The jobs it holds then are left
// unstarted, and it ends with status 0, which tells the tool so.
[[noreturn]] void ServeJobs(int channel, const std::function<JobOutcome(size_t)> &run, StopFlag *stop)
{
    off_t start = 0;
    uint32_t count, indices[maxChunk];
    while (ReceiveAll(channel, &count, sizeof count) && count > 0 && count <= maxChunk &&
           ReceiveAll(channel, indices, count * sizeof indices[0])) {
        uint32_t k = 0;
        for (; k < count && !stop->load(); ++k) {
            JobOutcome outcome = run(indices[k]);
            if (outcome.diskFull)
                stop->store(1);
            if (!AnswerFor(channel, indices[k], outcome, &start))
                break;
        }
        if (k < count)
            break;
    }
    std::fflush(stdout);
    _exit(0);
}

// A worker's standard error: a file in memory, else a nameless temporary file.
int CreateMessagesFile()
{
    int fd = memfd_create("q32pcx-worker-messages", MFD_CLOEXEC);
    if (fd >= 0)
        return fd;
    FILE *file = std::tmpfile();
    if (!file)
        return -1;
    fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    std::fclose(file);
    return fd;
}

bool Start(Worker &worker, const std::vector<Worker> &others,
           const std::function<JobOutcome(size_t)> &run, StopFlag *stop)
{
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
        return false;
    int messages = CreateMessagesFile();
    if (messages < 0) {
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {channel[0], channel[1], messages})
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
        dup2(messages, 2);
        close(messages);
        ServeJobs(channel[1], run, stop);
    }
    close(channel[1]);
    worker.pid = pid;
    worker.channel = channel[0];
    worker.messages = messages;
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

// The jobs not yet handed out: those of workers that ended before starting them first,
// then the rest in order.
struct JobQueue {
    size_t next = 0, count = 0;
    std::deque<uint32_t> returned;

    size_t Left() const { return returned.size() + (count - next); }
    bool Take(uint32_t *index)
    {
        if (!returned.empty()) {
            *index = returned.front();
            returned.pop_front();
            return true;
        }
        if (next >= count)
            return false;
        *index = (uint32_t)next++;
        return true;
    }
};

// A chunk shrinks as the batch nears its end, so that the last jobs are spread over
// every worker; the last few are handed out one at a time, as each worker is free.
size_t ChunkSize(size_t left, int live)
{
    return std::clamp(left / (4 * (size_t)live), (size_t)1, maxChunk);
}

class Pool {
public:
    Pool(size_t count, const std::function<JobOutcome(size_t)> &run,
         const std::function<void(size_t, const JobResult &)> &finished)
        : run_(run), finished_(finished)
    {
        queue_.count = count;
        void *shared = mmap(nullptr, sizeof(StopFlag), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared != MAP_FAILED)
            stop_ = new (shared) StopFlag(0);
    }
    ~Pool()
    {
        if (stop_)
            munmap(stop_, sizeof(StopFlag));
    }
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    // Starts up to wanted workers; false when none could be started (or the flag that
    // stops them cannot be shared).
    bool StartWorkers(int wanted)
    {
        if (!stop_)
            return false;
        workers_.resize(wanted);
        for (int slot = 0; slot < wanted; ++slot) {
            if (!Start(workers_[slot], workers_, run_, stop_))
                break;  // fewer workers than asked: the others share the jobs
            Register(slot, workers_[slot].pid);
            ++live_;
        }
        return live_ > 0;
    }

    void Serve(const std::function<void()> &waiting)
    {
        for (Worker &worker : workers_)
            if (worker.pid)
                Give(worker, false);
        std::vector<pollfd> events;
        std::vector<int> owners;
        while (live_ > 0) {
            events.clear();
            owners.clear();
            for (int slot = 0; slot < (int)workers_.size(); ++slot) {
                if (workers_[slot].pid) {
                    events.push_back({workers_[slot].channel, POLLIN, 0});
                    owners.push_back(slot);
                }
            }
            int ready = poll(events.data(), events.size(), 100);
            if (ready <= 0) {
                if (ready < 0 && errno != EINTR)
                    break;
                waiting();
                continue;
            }
            for (size_t k = 0; k < events.size(); ++k)
                if (events[k].revents)
                    Hear(owners[k]);
        }
        // Jobs no worker could take (every worker ended early) run here, unless the
        // disk is full.
        for (uint32_t index; !stop_->load() && queue_.Take(&index);) {
            JobResult result;
            result.outcome = run_(index);
            finished_(index, result);
            if (result.outcome.diskFull)
                stop_->store(1);
        }
    }

private:
    // Hands the worker its next chunk: when it has nothing in hand, or, while the
    // chunks are more than one job, as it starts the last one it holds.
    void Give(Worker &worker, bool ahead)
    {
        if (!worker.open)
            return;
        if (stop_->load()) {
            Close(worker);  // it ends once it has answered for the job it is on
            return;
        }
        size_t size = ChunkSize(queue_.Left(), live_);
        if (ahead && (size == 1 || worker.inHand.size() > 1))
            return;
        if (!ahead && !worker.inHand.empty())
            return;
        uint32_t chunk[1 + maxChunk];
        uint32_t n = 0;
        while (n < size && queue_.Take(&chunk[1 + n]))
            ++n;
        if (n == 0) {
            if (worker.inHand.empty())
                Close(worker);  // no more jobs: the worker ends
            return;
        }
        chunk[0] = n;
        if (!SendAll(worker.channel, chunk, (1 + n) * sizeof chunk[0])) {
            for (uint32_t k = n; k > 0; --k)
                queue_.returned.push_front(chunk[k]);
            Close(worker);
            return;
        }
        worker.inHand.insert(worker.inHand.end(), chunk + 1, chunk + 1 + n);
    }

    // No job is started from now on: every worker is handed nothing more.
    void Stop()
    {
        stop_->store(1);
        for (Worker &worker : workers_)
            if (worker.pid && worker.open)
                Close(worker);
    }

    static void Close(Worker &worker)
    {
        shutdown(worker.channel, SHUT_WR);
        worker.open = false;
    }

    void Hear(int slot)
    {
        Worker &worker = workers_[slot];
        char buffer[1 << 16];
        ssize_t got;
        do
            got = recv(worker.channel, buffer, sizeof buffer, 0);
        while (got < 0 && errno == EINTR);
        bool sound = got > 0;
        if (sound) {
            worker.received.append(buffer, (size_t)got);
            sound = TakeAnswers(worker);
        }
        if (sound) {
            Give(worker, !worker.inHand.empty());
            return;
        }
        Ended(slot);
    }

    // The answers that are whole; false on one that does not fit the jobs in hand.
    bool TakeAnswers(Worker &worker)
    {
        size_t at = 0;
        bool sound = true;
        while (worker.received.size() - at >= sizeof(Answer)) {
            Answer answer;
            std::memcpy(&answer, worker.received.data() + at, sizeof answer);
            if (worker.received.size() - at - sizeof answer < answer.messageBytes)
                break;
            const char *text = worker.received.data() + at + sizeof answer;
            at += sizeof answer + answer.messageBytes;
            if (answer.index == rewound) {
                worker.passedOn = 0;
                continue;
            }
            if (worker.inHand.empty() || worker.inHand.front() != answer.index) {
                sound = false;
                break;
            }
            worker.inHand.pop_front();
            worker.passedOn += answer.messageBytes;
            JobResult result;
            result.outcome = answer.outcome;
            result.messages.assign(text, answer.messageBytes);
            finished_(answer.index, result);
            if (answer.outcome.diskFull)
                Stop();
        }
        worker.received.erase(0, at);
        return sound;
    }

    // The worker has ended: the job in hand, if any, failed with it, with what it had
    // written; the jobs it had not started go to the others.
    void Ended(int slot)
    {
        Worker &worker = workers_[slot];
        pid_t pid = worker.pid;
        Register(slot, 0);
        close(worker.channel);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        worker.pid = 0;
        --live_;
        // A worker that ended of itself once the disk was full started none of the jobs
        // it still held.
        if (stop_->load() && WIFEXITED(status) && WEXITSTATUS(status) == 0)
            worker.inHand.clear();
        if (!worker.inHand.empty()) {
            struct stat file;
            off_t size = fstat(worker.messages, &file) == 0 ? file.st_size : 0;
            JobResult result;
            result.messages = ReadRange(worker.messages, size < worker.passedOn ? 0 : worker.passedOn, size);
            result.trouble = EndOf(status);
            uint32_t index = worker.inHand.front();
            worker.inHand.pop_front();
            queue_.returned.insert(queue_.returned.begin(), worker.inHand.begin(), worker.inHand.end());
            worker.inHand.clear();
            finished_(index, result);
        }
        close(worker.messages);
        // The jobs returned are handed to the workers with nothing in hand.
        for (Worker &other : workers_)
            if (other.pid)
                Give(other, false);
    }

    const std::function<JobOutcome(size_t)> &run_;
    const std::function<void(size_t, const JobResult &)> &finished_;
    std::vector<Worker> workers_;
    JobQueue queue_;
    int live_ = 0;
    StopFlag *stop_ = nullptr;
};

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
                  const std::function<void()> &waiting, const JobsHand &)
{
    if (workers > maxWorkers)
        workers = maxWorkers;
    if ((size_t)workers > count)
        workers = (int)count;
    if (workers <= 1) {
        RunJobsHere(count, run, finished);
        return;
    }
    Pool pool(count, run, finished);
    if (!pool.StartWorkers(workers)) {
        RunJobsHere(count, run, finished);
        return;
    }
    pool.Serve(waiting);
}

bool IsSliceWorker()
{
    return false;  // workers are forked, and served by RunInWorkers
}

bool WorkersReadTheCommandLine()
{
    return false;
}

bool RecordsHandedToThisWorker(std::string *, FileFailure *)
{
    return false;
}

std::vector<size_t> JobsOfThisWorker(size_t)
{
    return {};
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
