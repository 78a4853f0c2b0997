// Each platform's half of the output's temporary (output_file_posix.cpp,
// output_file_win32.cpp): its creation with a mode, its rename into place, the streams
// its writers take, and the handler that removes it on a signal.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "tools/q32pcx/failure/failure.h"

// A temporary in use (an output's, a spooled input's), for the signal handler: plain
// buffers it may read. Natively a path too long to name whole is kept as its name in an
// open directory (at), AT_FDCWD for the others; unused on Windows.
struct Pending {
    char path[4096];
    int at;
    volatile std::sig_atomic_t set;
};
extern Pending pending[4];
// Where the handler finds name: *kept, and entry->at. False when it cannot be kept.
bool PendingPlace(const std::string &name, Pending *entry, std::string *kept);
// Gives up what PendingPlace kept open for entry.
void ReleasePendingPlace(Pending *entry);

// Holds back the signals (natively) or the console's control events (on Windows) that
// remove the temporary while it is being created, renamed or removed, so that the
// handler never sees a name half set nor removes a finished output.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    // Natively the signal mask it replaced (a sigset_t, kept without the system's header).
    alignas(8) unsigned char saved_[128];
};

// The file a path names once its symbolic links are followed: a link to be replaced
// keeps pointing at its target, which is replaced instead. *replacedMode: the
// permission bits of the regular file found there, -1 when there is none.
// False for a loop of links, which the system would refuse as well.
bool FollowLinks(const std::string &path, std::string *file, int *replacedMode,
                 FileFailure *failure);
// The permission bits of an output that replaces a file of replacedMode (-1: none):
// natively that file's less the set-user-ID and set-group-ID bits, else what a new file
// gets (0666 less the umask); on Windows 0600, which the system maps to its own.
int OutputMode(int replacedMode);
// Whether a file created in directory (empty for the current one) with mode gets
// exactly mode (always on Windows); else it is created for its owner only and
// SetOutputMode gives it mode.
bool CreatedWithMode(const std::string &directory, int mode);
bool SetOutputMode(HFILE file, int mode, FileFailure *failure);
bool RenameReplacing(const std::string &from, const std::string &to, FileFailure *failure);
void RemoveTemporary(const std::string &path);

// Standard output as a stream of the writer's own (it closes it); nullptr when it
// cannot be made, the reason left for LastSystemError.
FILE *StandardOutputStream();
// A stream of its own on an open file that stays open; nullptr as above.
FILE *DuplicateStream(HFILE file);
// The open *file as a stream, which takes it over: *file is HFILE_ERROR once the stream
// owns it, even when the stream could not be made (nullptr as above).
FILE *StreamTakingFile(HFILE *file);
// Standard output written as bytes (on Windows its text mode would add CRs).
void WriteStandardOutputAsBinary();
