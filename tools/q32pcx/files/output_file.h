// The file a conversion writes. It is made under a temporary name in the output's own
// directory, created exclusively with a random part (so nothing planted at a name we
// might use is ever opened, and two runs never share one), and renamed over the output
// only when complete. Until then a terminating signal removes it.
#pragma once

#include <cstdio>
#include <string>

#include "host/host.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/output_rules.h"

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { Discard(); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Creates the temporary for the output path, with the mode of the file it replaces
    // or else the mode a new file gets (0666 less the umask). A path that is a symbolic
    // link is followed: its target is replaced, in the target's directory, and the link
    // stays. False with *failure set (an output's) when it cannot, or when the output's
    // name is longer than the system takes (output_name.h).
    // look: what DecideOutput saw at path, and the place the plan split it into
    // (nullptr: looked at, and split, here).
    bool Create(const std::string &path, FileFailure *failure, const OutputLook *look = nullptr);
    // A scratch file in the temporary directory (TMPDIR, else /tmp) without a name
    // (HostCreateNamelessFile): gone once closed, never renamed.
    bool CreateScratch(FileFailure *failure);
    // Standard output as the output. seekable: the writer seeks (the module writing a
    // PCX file), so it writes a scratch file through handle() that Commit copies to
    // standard output; else TakeStream gives standard output itself.
    bool CreateStandardOutput(bool seekable, FileFailure *failure);

    // The open temporary, for the module to write a PCX file through.
    HFILE handle() const { return file_; }
    // The open temporary as a stream, for the PNG and PNM writers; the caller closes it.
    // nullptr with *failure set when the stream cannot be made (the file is then closed).
    FILE *TakeStream(FileFailure *failure);

    // Closes what is still open and renames the temporary to the output path (for
    // standard output: copies the scratch file to it).
    bool Commit(FileFailure *failure);
    // Closes what is still open and removes the temporary.
    void Discard();

    const std::string &temporary() const { return temporary_; }

private:
    bool CreateBeside(const OutputPlace &place, int mode, FileFailure *failure);
    void Close();
    bool CopyToStandardOutput(FileFailure *failure);

    std::string path_, temporary_;
    HFILE file_ = HFILE_ERROR;
    int slot_ = -1;  // the signal handler's record of temporary_
    bool toStandardOutput_ = false;
    bool scratch_ = false;
};


// From now on every catchable signal that would end the process first removes the
// temporary being written and calls alsoOnSignal (the caller's own clean-up: stopping
// workers, clearing the progress bar; it must be safe in a signal handler), then ends
// the process by the same signal. Signals ignored when the tool started (nohup) stay ignored. SIGKILL
// cannot be caught: it leaves the temporary (".NAME.q32pcx-*.tmp") behind. On Windows
// the console's control events do the same and end the process with the status a
// shell gives for the matching signal: 130 for Ctrl-C and Ctrl-Break, 129 for the
// console closed, 143 for logoff and shutdown.
void RemoveTemporaryOnSignals(void (*alsoOnSignal)(int signal) = nullptr);
