// HostModuleCall: the process's lock, and this host's collector on the report sink.
#include "host/host.h"
#include "host/internal.h"
#include "host/module_lock.h"

HostModuleCall::HostModuleCall()
{
    HostLockModule();
    HostCollectReports();
    HostTakeReports();
}

HostModuleCall::~HostModuleCall()
{
    HostUnlockModule();
}
