// The process-wide lock of calls into the module. Natively this file is a shared library
// of its own, so that every front end loaded in a process shares the one mutex.
#include "host/module_lock.h"

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace {

// A named mutex is the same object for every DLL of the process that opens it by name.
HANDLE ProcessMutex()
{
    static HANDLE mutex = [] {
        std::string name = "Local\\Q32PCX.module." + std::to_string(GetCurrentProcessId());
        return CreateMutexA(nullptr, FALSE, name.c_str());
    }();
    return mutex;
}

}  // namespace

void HostLockModule()
{
    WaitForSingleObject(ProcessMutex(), INFINITE);
}

void HostUnlockModule()
{
    ReleaseMutex(ProcessMutex());
}
#else
#include <mutex>

namespace {

std::mutex &ProcessMutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

__attribute__((visibility("default"))) void HostLockModule()
{
    ProcessMutex().lock();
}

__attribute__((visibility("default"))) void HostUnlockModule()
{
    ProcessMutex().unlock();
}
#endif
