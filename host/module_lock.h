// One lock for every call into the module in a process. The module is one per process
// (its globals hold the state of a call) and the desktop front ends may share a process
// (a Python program with both gdk-pixbuf and Pillow) and call from several threads, so the
// lock lives in one place for all of them: natively a small shared library of its own,
// on Windows a mutex named after the process.
#pragma once

// Holds the lock for its lifetime and puts this host's report collector on the support
// library's sink (another front end in the process may have put its own there), with no
// report left over from before.
class HostModuleCall {
public:
    HostModuleCall();
    ~HostModuleCall();
    HostModuleCall(const HostModuleCall &) = delete;
    HostModuleCall &operator=(const HostModuleCall &) = delete;
};

// The lock itself, for HostModuleCall (defined in the lock's own library natively).
void HostLockModule();
void HostUnlockModule();
