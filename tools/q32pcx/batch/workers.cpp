// Worker processes for `convert -j N`.
#include "tools/q32pcx/batch/workers.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace {

void RunHere(size_t count, const std::function<JobOutcome(size_t)> &run,
             const std::function<void(size_t, const JobResult &)> &finished)
{
    for (size_t i = 0; i < count; ++i) {
        JobResult result;
        result.outcome = run(i);
        finished(i, result);
    }
}

}  // namespace

#ifdef _WIN32
// Windows cannot fork: each worker is the tool started again with the same command
// line, and Q32PCX_WORKER_SLICE=K/N in its environment. It plans the same batch and
// converts every file whose index is K modulo N, printing "INDEX OUTCOME" on its
// standard output (a pipe to the tool) as each ends; its messages go to the tool's own
// standard error, each a whole line.

namespace {

const char sliceVariable[] = "Q32PCX_WORKER_SLICE";

struct Child {
    PROCESS_INFORMATION process{};
    HANDLE answers = nullptr;  // the child's standard output, read end
    std::string pending;       // an answer not yet whole
    bool running = false;
};

bool StartChild(int slice, int slices, Child *child)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 1 << 16))
        return false;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    char self[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string commandLine = GetCommandLineA();
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    std::string value = std::to_string(slice) + "/" + std::to_string(slices);
    SetEnvironmentVariableA(sliceVariable, value.c_str());
    BOOL started = length > 0 && length < sizeof self &&
                   CreateProcessA(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &child->process);
    SetEnvironmentVariableA(sliceVariable, nullptr);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return false;
    }
    CloseHandle(child->process.hThread);
    child->answers = readEnd;
    child->running = true;
    return true;
}

// Reads what the child has answered so far; false once it has closed its end.
bool ReadAnswers(Child &child)
{
    DWORD available = 0;
    if (!PeekNamedPipe(child.answers, nullptr, 0, nullptr, &available, nullptr))
        return false;
    while (available > 0) {
        char chunk[4096];
        DWORD got = 0;
        if (!ReadFile(child.answers, chunk, available < sizeof chunk ? available : sizeof chunk,
                      &got, nullptr) ||
            got == 0)
            return false;
        child.pending.append(chunk, got);
        available -= got;
    }
    return true;
}

}  // namespace

int AvailableCores()
{
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
        int count = 0;
        for (; process; process &= process - 1)
            ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? (int)info.dwNumberOfProcessors : 1;
}

namespace {

bool SliceOfThisWorker(unsigned *slice, unsigned *slices)
{
    const char *value = std::getenv(sliceVariable);
    return value && std::sscanf(value, "%u/%u", slice, slices) == 2 && *slices > 0 &&
           *slice < *slices;
}

}  // namespace

bool IsSliceWorker()
{
    unsigned slice, slices;
    return SliceOfThisWorker(&slice, &slices);
}

bool WorkersReadTheCommandLine()
{
    return true;
}

bool ServeWorkerSlice(size_t count, const std::function<JobOutcome(size_t)> &run)
{
    unsigned slice = 0, slices = 0;
    if (!SliceOfThisWorker(&slice, &slices))
        return false;
    for (size_t i = slice; i < count; i += slices) {
        JobOutcome outcome = run(i);
        std::fflush(stderr);
        std::printf("%zu %d\n", i, (int)outcome);
        std::fflush(stdout);
    }
    return true;
}

void RunInWorkers(size_t count, int workers, const std::function<JobOutcome(size_t)> &run,
                  const std::function<void(size_t, const JobResult &)> &finished,
                  const std::function<void()> &waiting)
{
    if ((size_t)workers > count)
        workers = (int)count;
    if (workers > MAXIMUM_WAIT_OBJECTS)
        workers = MAXIMUM_WAIT_OBJECTS;
    std::vector<Child> children(workers > 1 ? workers : 0);
    for (int k = 0; k < (int)children.size(); ++k) {
        if (!StartChild(k, workers, &children[k])) {
            // A worker short: stop the ones started, and do the batch here instead.
            for (Child &child : children) {
                if (child.running) {
                    TerminateProcess(child.process.hProcess, 1);
                    WaitForSingleObject(child.process.hProcess, INFINITE);
                    CloseHandle(child.process.hProcess);
                    CloseHandle(child.answers);
                }
            }
            children.clear();
            break;
        }
    }
    if (children.empty()) {
        RunHere(count, run, finished);
        return;
    }
    std::vector<bool> answered(count, false);
    int live = (int)children.size();
    while (live > 0) {
        bool heard = false;
        std::vector<HANDLE> running;
        for (Child &child : children) {
            if (!child.running)
                continue;
            bool open = ReadAnswers(child);
            for (size_t end; (end = child.pending.find('\n')) != std::string::npos;) {
                std::string answer = child.pending.substr(0, end);
                child.pending.erase(0, end + 1);
                unsigned long long index = 0;
                int outcome = 0;
                if (std::sscanf(answer.c_str(), "%llu %d", &index, &outcome) == 2 &&
                    index < count && !answered[index] && outcome >= 0 && outcome <= 2) {
                    answered[index] = true;
                    JobResult result;
                    result.outcome = (JobOutcome)outcome;
                    finished((size_t)index, result);
                    heard = true;
                }
            }
            if (!open) {
                WaitForSingleObject(child.process.hProcess, INFINITE);
                child.running = false;
                --live;
            } else {
                running.push_back(child.process.hProcess);
            }
        }
        if (!heard && !running.empty() &&
            WaitForMultipleObjects((DWORD)running.size(), running.data(), FALSE, 100) == WAIT_TIMEOUT)
            waiting();
    }
    // A file its worker never answered for: the worker ended before it.
    for (size_t i = 0; i < count; ++i) {
        if (answered[i])
            continue;
        DWORD code = 0;
        GetExitCodeProcess(children[i % children.size()].process.hProcess, &code);
        JobResult result;
        result.trouble = "the worker process converting it ended early (exit status " +
                         std::to_string(code) + ")";
        finished(i, result);
    }
    for (Child &child : children) {
        CloseHandle(child.process.hProcess);
        CloseHandle(child.answers);
    }
}

void StopWorkersFromSignal(int)
{
}

#else

namespace {

constexpr int maxWorkers = 256;

// The live workers, for the signal handler: 0 where none.
volatile std::sig_atomic_t workerIds[maxWorkers];

// The tool tells a worker the next job's index; the worker answers with the index and
// the outcome once the job is done.
struct Answer {
    uint32_t index;
    uint32_t outcome;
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
        Answer answer{index, (uint32_t)outcome};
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
        RunHere(count, run, finished);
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
        RunHere(count, run, finished);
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
                result.outcome = (JobOutcome)answer.outcome;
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

#endif
