// The bytes of an input, opened for the tool's readers or for the module.
#include "tools/q32pcx/files/input_source.h"

#include <utility>

#include "host/system_errors.h"
#include "tools/q32pcx/files/open_file.h"
#include "tools/q32pcx/files/system_error.h"

// Holds one input in whichever form it came and turns it into an open stream or module file on
// request. The factories only record what they are given; a path or window is opened when
// TakeStream or OpenForModule switches on the kind. Both take the descriptor or stream out of its
// member before passing it on, then call Close to release whatever remains. The destructor closes
// a source that was never used.
InputSource InputSource::OfPath(const std::string &path)
{
    InputSource source;
    source.path_ = path;
    return source;
}

InputSource InputSource::OfFile(int descriptor, const std::string &path, int64_t size,
                                const std::vector<uint8_t> *whole)
{
    InputSource source;
    source.kind_ = Kind::File;
    source.path_ = path;
    source.descriptor_ = descriptor;
    source.size_ = size;
    source.whole_ = whole;
    return source;
}

InputSource InputSource::OfStream(FILE *stream, const std::string &path)
{
    InputSource source;
    source.kind_ = Kind::Stream;
    source.path_ = path;
    source.stream_ = stream;
    return source;
}

InputSource InputSource::OfWindow(const std::string &path, uint64_t offset, uint64_t size)
{
    InputSource source;
    source.kind_ = Kind::Window;
    source.path_ = path;
    source.offset_ = offset;
    source.size_ = (int64_t)size;
    return source;
}

// The default member values (-1, nullptr) are in place before the assignment runs, so its Close
// finds nothing to release.
InputSource::InputSource(InputSource &&other) noexcept
{
    *this = std::move(other);
}

InputSource &InputSource::operator=(InputSource &&other) noexcept
{
    // Moving a source onto itself must do nothing, since Close would drop the descriptor and
    // stream it still needs.
    if (this != &other) {
        Close();
        kind_ = other.kind_;
        path_ = std::move(other.path_);
        // Emptied in the other source, whose destructor would otherwise close the descriptor now
        // held here.
        descriptor_ = std::exchange(other.descriptor_, -1);
        whole_ = std::exchange(other.whole_, nullptr);
        stream_ = std::exchange(other.stream_, nullptr);
        size_ = other.size_;
        offset_ = other.offset_;
    }
    return *this;
}

InputSource::~InputSource()
{
    Close();
}

void InputSource::Close()
{
    CloseDescriptor(descriptor_);
    // Reset so that a second Close, such as the destructor's after a take, does not close a number
    // since reused. The bytes behind whole_ belong to someone else and are left alone.
    descriptor_ = -1;
    if (stream_ && stream_ != stdin)
        std::fclose(stream_);
    stream_ = nullptr;
}

FILE *InputSource::TakeStream(FileFailure *failure)
{
    FILE *file = nullptr;
    switch (kind_) {
    case Kind::Stream:
        file = std::exchange(stream_, nullptr);
        break;
    case Kind::File:
        // A small file's bytes as read already, else the open file (a memory stream
        // that cannot be made is no failure: the file is still open).
        file = whole_ ? OpenBytes(whole_->data(), whole_->size()) : nullptr;
        // Given up before the call because OpenDescriptor closes the descriptor itself when it
        // fails.
        if (!file && descriptor_ >= 0)
            file = OpenDescriptor(std::exchange(descriptor_, -1));
        break;
    case Kind::Path:
        ForgetSystemError();
        file = OpenForReading(path_.c_str());
        break;
    case Kind::Window:
        break;  // the module's alone
    }
    // When the bytes in memory served as the stream, the descriptor is still held and is closed
    // here.
    Close();
    if (!file)
        FailInput(failure, "cannot open: " + LastSystemError());
    return file;
}

HFILE InputSource::OpenForModule(FileFailure *failure)
{
    HFILE file = HFILE_ERROR;
    switch (kind_) {
    case Kind::File:
        file = whole_ ? HostMemoryFileOf(whole_->data(), whole_->size()) : HFILE_ERROR;
        // Natively the descriptor itself serves as the module's file; with the member at -1, the
        // Close below leaves it open.
        if (file == HFILE_ERROR && descriptor_ >= 0)
            file = (HFILE)std::exchange(descriptor_, -1);
        if (file != HFILE_ERROR)
            break;
        [[fallthrough]];  // given away already: opened by its name
    case Kind::Path:
        file = HostOpenRead(path_.c_str());
        if (file == HFILE_ERROR)
            FailInput(failure, "cannot open the file: " + HostLastSystemError());
        break;
    case Kind::Window: {
        // In place, never copied whole: a table may say a page of 2 GB holds a small
        // image.
        std::string error;
        file = HostOpenPageInPlace(path_.c_str(), offset_, (uint64_t)size_, &error);
        if (file == HFILE_ERROR)
            FailInput(failure, error);
        break;
    }
    // The refused stream is still let go by the Close below, so a later TakeStream has none to
    // give.
    case Kind::Stream:
        FailInput(failure, "cannot be read twice (a stream)");
        break;
    }
    Close();
    return file;
}
