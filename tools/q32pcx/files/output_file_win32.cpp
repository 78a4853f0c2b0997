// The output's temporary file on Windows: the console's control events held off and
// handled, a rename retried while another program holds the file for a moment.
#include "tools/q32pcx/files/output_file_platform.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/files/system_error.h"

bool PendingPlace(const std::string &name, Pending *entry, std::string *kept)
{
    entry->at = -1;
    *kept = name;
    return true;
}

void ReleasePendingPlace(Pending *)
{
}

namespace {

// A console control event (Ctrl-C, the console closed) runs its handler on a thread of
// its own. This lock keeps it out while a temporary is being created, renamed or
// removed.
CRITICAL_SECTION pendingLock;
struct PendingLockMade {
    PendingLockMade() { InitializeCriticalSection(&pendingLock); }
} pendingLockMade;

}  // namespace

SignalsHeld::SignalsHeld()
{
    EnterCriticalSection(&pendingLock);
}

SignalsHeld::~SignalsHeld()
{
    LeaveCriticalSection(&pendingLock);
}

int OutputMode(int)
{
    return 0600;
}

bool CreatedWithMode(const std::string &, int)
{
    return true;
}

bool SetOutputMode(HFILE, int, FileFailure *)
{
    return true;
}

bool FollowLinks(const std::string &path, std::string *file, int *replacedMode, FileFailure *)
{
    *file = path;
    *replacedMode = -1;
    return true;
}

bool RenameReplacing(const std::string &from, const std::string &to, FileFailure *failure)
{
    // A file open anywhere is not replaced; another program (an indexer, a virus
    // scanner, a look at its identity) holds one only for a moment: a second's retries.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
            return true;
        DWORD code = GetLastError();
        if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)
            break;
        Sleep(50);
        SetLastError(code);
    }
    return FailOutput(failure, "cannot rename the output into place: " + LastSystemError());
}

void RemoveTemporary(const std::string &path)
{
    std::remove(path.c_str());
}

FILE *StandardOutputStream()
{
    int fd = _dup(1);
    if (fd >= 0)
        _setmode(fd, _O_BINARY);
    FILE *stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (fd >= 0 && !stream)
        _close(fd);
    return stream;
}

FILE *DuplicateStream(HFILE file)
{
    HANDLE copy = nullptr;
    int fd = -1;
    if (DuplicateHandle(GetCurrentProcess(), (HANDLE)(INT_PTR)file, GetCurrentProcess(), &copy,
                        0, FALSE, DUPLICATE_SAME_ACCESS)) {
        fd = _open_osfhandle((intptr_t)copy, _O_BINARY);
        if (fd < 0)
            CloseHandle(copy);
    }
    FILE *stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (fd >= 0 && !stream)
        _close(fd);
    return stream;
}

// Once the C runtime's descriptor is made it owns the handle: closing the descriptor
// closes the file, which is then gone for the caller as well.
FILE *StreamTakingFile(HFILE *file)
{
    int fd = _open_osfhandle((intptr_t)(HANDLE)(INT_PTR)*file, _O_BINARY);
    FILE *stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (fd >= 0 && !stream)
        _close(fd);
    if (fd >= 0)
        *file = HFILE_ERROR;
    return stream;
}

void WriteStandardOutputAsBinary()
{
    _setmode(1, _O_BINARY);
}

namespace {
// The caller's clean-up on an ending signal, set once before the handlers are.
void (*volatile callerOnSignal)(int) = nullptr;
}  // namespace


namespace {

// The status a shell gives a native run ended by the matching signal (128 + its
// number): Ctrl-C and Ctrl-Break as SIGINT, the console closed as SIGHUP, logoff and
// shutdown as SIGTERM.
UINT StatusOfEvent(DWORD event)
{
    switch (event) {
    case CTRL_CLOSE_EVENT: return 128 + 1;
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: return 128 + 15;
    default: return 128 + 2;
    }
}

BOOL WINAPI RemoveAndExit(DWORD event)
{
    // Never left: the process ends holding it, so nothing is created or renamed after.
    EnterCriticalSection(&pendingLock);
    for (const Pending &entry : pending)
        if (entry.set)
            DeleteFileA(entry.path);  // still open: it goes when the handles close, below
    if (callerOnSignal)
        callerOnSignal(2);
    // Not ExitProcess: the main thread is stopped wherever it is, perhaps holding a lock
    // of the C runtime that the DLLs' detach would wait for.
    TerminateProcess(GetCurrentProcess(), StatusOfEvent(event));
    return TRUE;
}

}  // namespace

void RemoveTemporaryOnSignals(void (*alsoOnSignal)(int))
{
    callerOnSignal = alsoOnSignal;
    // A console that ignores Ctrl-C (a process started in a new group) keeps ignoring
    // it: the system does not call handlers for an event ignored.
    SetConsoleCtrlHandler(&RemoveAndExit, TRUE);
}
