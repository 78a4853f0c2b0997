// The output's temporary file: exclusive creation, rename into place, removal on signals.
#include "tools/q32pcx/files/output_file.h"

#include <cstring>
#include <vector>

#include "tools/q32pcx/files/output_file_platform.h"
#include "tools/q32pcx/files/output_name.h"
#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/files/system_error.h"

Pending pending[4];

namespace {

// Records name for the signal handler; the slot, or -1 when none is free.
int SetPending(const std::string &name)
{
    for (int slot = 0; slot < (int)(sizeof pending / sizeof pending[0]); ++slot) {
        if (pending[slot].set)
            continue;
        std::string kept;
        if (!PendingPlace(name, &pending[slot], &kept))
            return -1;
        if (kept.size() >= sizeof pending[slot].path) {
            ReleasePendingPlace(&pending[slot]);
            return -1;
        }
        std::memcpy(pending[slot].path, kept.c_str(), kept.size() + 1);
        pending[slot].set = 1;
        return slot;
    }
    return -1;
}

void ClearPending(int slot)
{
    if (slot < 0)
        return;
    pending[slot].set = 0;
    ReleasePendingPlace(&pending[slot]);
}

}  // namespace

bool OutputFile::Create(const std::string &path, FileFailure *failure, const OutputLook *look)
{
    Discard();
    int replacedMode = -1;
    if (look && look->seen) {  // no link: nothing to follow
        path_ = path;
        replacedMode = look->replacedMode;
    } else if (!FollowLinks(path, &path_, &replacedMode, failure)) {
        return false;
    }
    // The plan's split while the path is the one planned; a link's target is split here.
    bool planned = look && !look->place.name.empty() && path_ == path;
    OutputPlace place = planned ? look->place : PlaceOf(path_);
    std::string tooLong = OutputNameTooLong(place);
    if (!tooLong.empty())
        return FailOutput(failure, "cannot create the file: " + tooLong);
    // The mode of the file replaced, else the mode an ordinary new file gets: given to
    // the creation when the system keeps it whole, else set on the file made for its
    // owner only.
    int mode = OutputMode(replacedMode);
    bool whole = CreatedWithMode(place.directory, mode);
    if (!CreateBeside(place, whole ? mode : 0600, failure))
        return false;
    if (!whole && !SetOutputMode(file_, mode, failure)) {
        Discard();
        return false;
    }
    return true;
}

bool OutputFile::CreateScratch(FileFailure *failure)
{
    Discard();
    scratch_ = true;
    std::string error;
    file_ = HostCreateNamelessFile(&error);
    return file_ != HFILE_ERROR || FailOutput(failure, error);
}

bool OutputFile::CreateStandardOutput(bool seekable, FileFailure *failure)
{
    Discard();
    if (StandardStreamClosed(1))
        return FailOutput(failure, "standard output is closed");
    if (seekable && !CreateScratch(failure))
        return false;
    toStandardOutput_ = true;
    return true;
}

// Created with the permission bits mode (natively; less the umask).
bool OutputFile::CreateBeside(const OutputPlace &place, int mode, FileFailure *failure)
{
    auto nameFor = [&](const std::string &random) { return TemporaryNameFor(place, random); };
    std::string name, error;
    SignalsHeld hold;  // the name is recorded for the signal handler as it is made
    HFILE file = HostCreateFileBeside(nameFor, mode, &name, &error);
    if (file == HFILE_ERROR)
        return FailOutput(failure, error);
    file_ = file;
    temporary_ = name;
    slot_ = SetPending(name);
    return true;
}

FILE *OutputFile::TakeStream(FileFailure *failure)
{
    if (toStandardOutput_ && !scratch_) {
        // The writer closes its stream: it gets a stream of its own on standard output.
        std::fflush(stdout);
        FILE *stream = StandardOutputStream();
        if (!stream)
            FailOutput(failure, "cannot write to standard output: " + LastSystemError());
        return stream;
    }
    if (scratch_) {
        // The writer closes its stream; the scratch file, nameless, stays open here to be
        // read back.
        FILE *stream = DuplicateStream(file_);
        if (!stream)
            FailOutput(failure, "cannot create a temporary file: " + LastSystemError());
        return stream;
    }
    FILE *stream = StreamTakingFile(&file_);
    if (!stream) {
        FailOutput(failure, "cannot create the file: " + LastSystemError());
        Close();
    }
    return stream;
}

void OutputFile::Close()
{
    if (file_ == HFILE_ERROR)
        return;
    HostCloseFile(file_);
    file_ = HFILE_ERROR;
}

bool OutputFile::CopyToStandardOutput(FileFailure *failure)
{
    if (file_ == HFILE_ERROR || _llseek(file_, 0, FILE_BEGIN) != 0)
        return FailOutput(failure, "cannot read back the output: " + LastSystemError());
    WriteStandardOutputAsBinary();
    std::vector<char> chunk(1 << 16);
    bool ok = true;
    UINT got;
    ForgetSystemError();
    while (ok && (got = _lread(file_, chunk.data(), (UINT)chunk.size())) != 0 && got != (UINT)-1)
        ok = WriteAll(chunk.data(), got, stdout);
    bool readFailed = ok && got == (UINT)-1;
    ok = ok && !readFailed && std::fflush(stdout) == 0;
    if (readFailed)
        FailOutput(failure, "cannot read back the output: " + LastSystemError());
    else if (!ok)
        FailWrite(failure, LastWriteErrorCode());
    if (!ok && !readFailed)
        StandardOutputFailureTold();
    return ok;
}

bool OutputFile::Commit(FileFailure *failure)
{
    if (toStandardOutput_) {
        bool copied = !scratch_ || CopyToStandardOutput(failure);
        Discard();
        return copied;
    }
    Close();
    if (scratch_)
        return true;
    SignalsHeld hold;
    if (!RenameReplacing(temporary_, path_, failure))
        return false;
    ClearPending(slot_);
    slot_ = -1;
    temporary_.clear();
    return true;
}

void OutputFile::Discard()
{
    Close();
    toStandardOutput_ = scratch_ = false;
    if (temporary_.empty())
        return;
    SignalsHeld hold;
    RemoveTemporary(temporary_);
    ClearPending(slot_);
    slot_ = -1;
    temporary_.clear();
}

