// Worker processes for `convert -j N` on Windows: the tool started again, one slice each.
#include "tools/q32pcx/batch/workers.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <windows.h>

#include "tools/q32pcx/files/system_error.h"

// Windows cannot fork: each worker is the tool started again with the same command
// line, and Q32PCX_WORKER_SLICE=K/N in its environment. It converts every file whose
// index is K modulo N, printing "INDEX OUTCOME" on its standard output (a pipe to the
// tool) as each ends; its messages go to the tool's own standard error, each a whole
// line. With a hand (RunInWorkers) the tool gives it the records of those jobs in a
// section of memory of no name, K/N:HANDLE:LENGTH: the handle, which only that worker
// inherits and may only read, and the records' length. Without one it plans the batch
// again from the command line. Every worker also inherits an event, its handle in
// Q32PCX_WORKER_STOP, that is set once a job has found the disk full (by that job's
// worker, and by the tool when it hears of it): a worker starts no job once it is set.

namespace {

const char sliceVariable[] = "Q32PCX_WORKER_SLICE";
const char stopVariable[] = "Q32PCX_WORKER_STOP";
// For tests of what a worker is handed: the tool makes the file named here once it has
// planned, and starts its workers only once the file is gone, so that a test can change
// the inputs between the plan and the work.
const char holdVariable[] = "Q32PCX_HOLD_WORKERS";

struct Child {
    PROCESS_INFORMATION process{};
    HANDLE answers = nullptr;  // the child's standard output, read end
    std::string pending;       // an answer not yet whole
    bool running = false;
};

// The jobs of slice of slices in a batch of count.
std::vector<size_t> JobsOfSlice(size_t slice, size_t slices, size_t count)
{
    std::vector<size_t> jobs;
    for (size_t i = slice; i < count; i += slices)
        jobs.push_back(i);
    return jobs;
}

// records in a section of memory of no name; *readOnly an inheritable handle that may
// only read it, for the one child started next. False when it cannot be made.
bool HandOver(const std::string &records, HANDLE *readOnly)
{
    uint64_t size = records.size();
    HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                        (DWORD)(size >> 32), (DWORD)size, nullptr);
    if (!section)
        return false;
    bool written = false;
    if (void *view = MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, records.size())) {
        std::memcpy(view, records.data(), records.size());
        written = UnmapViewOfFile(view) != 0;
    }
    HANDLE self = GetCurrentProcess();
    bool handed = written && DuplicateHandle(self, section, self, readOnly, FILE_MAP_READ, TRUE, 0);
    CloseHandle(section);
    return handed;
}

bool StartChild(int slice, int slices, size_t count, const JobsHand &hand, HANDLE stop,
                Child *child)
{
    std::string value = std::to_string(slice) + "/" + std::to_string(slices);
    HANDLE records = nullptr;
    if (hand) {
        std::string bytes = hand(count, JobsOfSlice(slice, slices, count));
        if (!bytes.empty()) {
            if (!HandOver(bytes, &records))
                return false;
            value += ":" + std::to_string((uintptr_t)records) + ":" + std::to_string(bytes.size());
        }
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE readEnd, writeEnd;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 1 << 16)) {
        if (records)
            CloseHandle(records);
        return false;
    }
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
    SetEnvironmentVariableA(sliceVariable, value.c_str());
    SetEnvironmentVariableA(stopVariable, std::to_string((uintptr_t)stop).c_str());
    BOOL started = length > 0 && length < sizeof self &&
                   CreateProcessA(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &child->process);
    SetEnvironmentVariableA(sliceVariable, nullptr);
    SetEnvironmentVariableA(stopVariable, nullptr);
    CloseHandle(writeEnd);
    if (records)
        CloseHandle(records);  // the child has its own: none started after inherits it
    if (!started) {
        CloseHandle(readEnd);
        return false;
    }
    CloseHandle(child->process.hThread);
    child->answers = readEnd;
    child->running = true;
    return true;
}

bool IsSet(HANDLE event)
{
    return event && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// In a worker: the event that stops the batch, which it inherited; nullptr when none.
HANDLE StopEventOfThisWorker()
{
    const char *value = std::getenv(stopVariable);
    unsigned long long handle = 0;
    char end = 0;
    if (!value || std::sscanf(value, "%llu%c", &handle, &end) != 1)
        return nullptr;
    return (HANDLE)(uintptr_t)handle;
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

// The file of holdVariable made, and then gone: the test that made the tool wait has
// changed what it meant to.
void HoldWorkersForTest()
{
    const char *path = std::getenv(holdVariable);
    if (!path || !*path)
        return;
    HANDLE made = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(made);
    while (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        Sleep(10);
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

bool RecordsHandedToThisWorker(std::string *records, FileFailure *failure)
{
    unsigned slice, slices;
    if (!SliceOfThisWorker(&slice, &slices))
        return false;
    const char *hand = std::strchr(std::getenv(sliceVariable), ':');
    if (!hand)
        return false;  // handed nothing: it plans
    unsigned long long handle = 0, length = 0;
    char end = 0;
    if (std::sscanf(hand, ":%llu:%llu%c", &handle, &length, &end) != 2 || length == 0 ||
        length > SIZE_MAX) {
        FailInput(failure,
                  std::string("the records of its jobs are named as no handle and length: ") + hand);
        return true;
    }
    HANDLE section = (HANDLE)(uintptr_t)handle;
    const void *view = MapViewOfFile(section, FILE_MAP_READ, 0, 0, (SIZE_T)length);
    if (!view) {
        FailInput(failure,
                  "cannot read the records of its jobs: " + SystemErrorText(LastSystemErrorCode()));
        return true;
    }
    records->assign((const char *)view, (size_t)length);
    UnmapViewOfFile(view);
    CloseHandle(section);
    return true;
}

std::vector<size_t> JobsOfThisWorker(size_t count)
{
    unsigned slice = 0, slices = 0;
    if (!SliceOfThisWorker(&slice, &slices))
        return {};
    return JobsOfSlice(slice, slices, count);
}

bool ServeWorkerSlice(size_t count, const std::function<JobOutcome(size_t)> &run)
{
    unsigned slice = 0, slices = 0;
    if (!SliceOfThisWorker(&slice, &slices))
        return false;
    HANDLE stop = StopEventOfThisWorker();
    for (size_t i = slice; i < count && !IsSet(stop); i += slices) {
        JobOutcome outcome = run(i);
        if (outcome.diskFull && stop)
            SetEvent(stop);
        std::fflush(stderr);
        std::printf("%zu %u %u %u %u\n", i, (unsigned)outcome.converted, (unsigned)outcome.failed,
                    (unsigned)outcome.skipped, (unsigned)outcome.diskFull);
        std::fflush(stdout);
        if (outcome.diskFull)
            break;
    }
    return true;
}

void RunInWorkers(size_t count, int workers, const std::function<JobOutcome(size_t)> &run,
                  const std::function<void(size_t, const JobResult &)> &finished,
                  const std::function<void()> &waiting, const JobsHand &hand)
{
    if ((size_t)workers > count)
        workers = (int)count;
    if (workers > MAXIMUM_WAIT_OBJECTS)
        workers = MAXIMUM_WAIT_OBJECTS;
    std::vector<Child> children(workers > 1 ? workers : 0);
    // Inherited by every worker; set, it stops them all (a full disk).
    SECURITY_ATTRIBUTES inheritedStop{sizeof inheritedStop, nullptr, TRUE};
    HANDLE stop = children.empty() ? nullptr : CreateEventA(&inheritedStop, TRUE, FALSE, nullptr);
    if (!stop)
        children.clear();
    if (!children.empty())
        HoldWorkersForTest();
    for (int k = 0; k < (int)children.size(); ++k) {
        if (!StartChild(k, workers, count, hand, stop, &children[k])) {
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
        if (stop)
            CloseHandle(stop);
        RunJobsHere(count, run, finished);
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
                unsigned converted = 0, failed = 0, skipped = 0, diskFull = 0;
                if (std::sscanf(answer.c_str(), "%llu %u %u %u %u", &index, &converted, &failed,
                                &skipped, &diskFull) == 5 &&
                    index < count && !answered[index]) {
                    answered[index] = true;
                    JobResult result;
                    result.outcome = {converted, failed, skipped, diskFull};
                    finished((size_t)index, result);
                    heard = true;
                    if (diskFull)
                        SetEvent(stop);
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
    // A file its worker never answered for: the worker ended before it; once the disk
    // was full, a worker that ended of itself did not start it.
    bool stopped = IsSet(stop);
    for (size_t i = 0; i < count; ++i) {
        if (answered[i])
            continue;
        DWORD code = 0;
        GetExitCodeProcess(children[i % children.size()].process.hProcess, &code);
        if (stopped && code == 0)
            continue;
        JobResult result;
        result.trouble = "the worker process converting it ended early (exit status " +
                         std::to_string(code) + ")";
        finished(i, result);
    }
    for (Child &child : children) {
        CloseHandle(child.process.hProcess);
        CloseHandle(child.answers);
    }
    CloseHandle(stop);
}

void StopWorkersFromSignal(int)
{
}
