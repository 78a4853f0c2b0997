// An input of `convert` or `info`, natively: a named file opened once.
#include "tools/q32pcx/formats/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/files/system_error.h"
#include "tools/q32pcx/formats/input_file_platform.h"
#include "tools/q32pcx/image/image_io.h"

void ReadStandardInputAsBinary()
{
}

InputFile::Opened InputFile::OpenNamed(const std::string &name, FILE **stream,
                                       FileFailure *failure)
{
    int descriptor = LongOpen(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return Opened::NotOpened;
    struct stat status;
    if (fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        close(descriptor);
        return Opened::NotOpened;
    }
    if (!S_ISREG(status.st_mode)) {  // a FIFO, a device: opened as the path would be
        *stream = fdopen(descriptor, "rb");
        if (*stream)
            return Opened::Stream;
        FailInput(failure, "cannot open: " + LastSystemError());
        close(descriptor);
        return Opened::Failed;
    }
    path_ = name;
    descriptor_ = descriptor;
    size_ = (int64_t)status.st_size;
    identity_ = FileIdentityKey(status);
    // pread: the reader still finds the file at its start. A small file is read whole:
    // its reader then takes the bytes without another system call.
    if (size_ > 0 && (uint64_t)size_ <= imageFileBufferBytes) {
        contents_.resize((size_t)size_);
        size_t got = 0;
        ssize_t part = 1;
        while (got < contents_.size() &&
               (part = pread(descriptor, contents_.data() + got, contents_.size() - got,
                             (off_t)got)) > 0)
            got += (size_t)part;
        whole_ = got == contents_.size();
        if (whole_)
            return FormatFromHead(name, contents_.data(), got < formatHeadBytes ? got : formatHeadBytes,
                                  std::string(), failure)
                       ? Opened::File
                       : Opened::Failed;
        contents_.clear();  // changed meanwhile: read as it is now
    }
    unsigned char head[formatHeadBytes] = {};
    ssize_t got = pread(descriptor, head, sizeof head, 0);
    return FormatFromHead(name, head, got < 0 ? 0 : (size_t)got, std::string(), failure)
               ? Opened::File
               : Opened::Failed;
}
