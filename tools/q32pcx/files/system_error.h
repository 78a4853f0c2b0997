// The system's reason for a failed call: a code that can be kept and passed between
// threads, and its text. On Windows the C runtime turns the system's codes it does not
// know (a full disk, a file too large among them) into EINVAL, "Invalid argument", so
// the system's own code is kept instead whenever it gave one.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/q32pcx/failure/failure.h"

// Before a call whose failure is to be explained: forgets the reason of earlier ones.
void ForgetSystemError();

// The reason for the call on this thread that just failed; never 0. Natively errno; on
// Windows GetLastError() when set, else minus errno.
int LastSystemErrorCode();

// The reason for a write, flush or close on this thread that just failed: as
// LastSystemErrorCode, but on Windows a write the system cut short (no room left, a size
// limit) gives no reason at all, and the C runtime then says EINVAL; Microsoft's own
// runtime says ENOSPC of a short write, and so does this.
int LastWriteErrorCode();

// The text of a code of LastSystemErrorCode ("No space left on device", "Disk full").
std::string SystemErrorText(int code);

// Whether a code of LastSystemErrorCode or LastWriteErrorCode says that the disk is full
// (ENOSPC; on Windows also ERROR_DISK_FULL and ERROR_HANDLE_DISK_FULL).
bool IsDiskFull(int code);

// Sets *failure to an output's failed write: before and the text of code (of
// LastWriteErrorCode, LastSystemErrorCode), a full disk marked so (it ends a batch);
// false.
bool FailWrite(FileFailure *failure, int code, const std::string &before = "write error: ");

// fwrite of all of data; false with the system's reason left for LastSystemErrorCode.
bool WriteAll(const void *data, size_t size, FILE *file);

// The system's reason for the last failed call: strerror(errno), or on Windows the
// text of GetLastError() when it is set.
std::string LastSystemError();
// Forgets the last failed call's reason, so that a failure after it can tell whether
// the system gave one (errno, GetLastError); true once it has.
void ClearSystemError();
bool SystemErrorSet();
