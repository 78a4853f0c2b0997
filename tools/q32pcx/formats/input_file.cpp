// An input of `convert` or `info`: its format, and a copy of what cannot be sought in.
#include "tools/q32pcx/formats/input_file.h"

#include <vector>

#include <sys/stat.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/files/open_file.h"
#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/files/system_error.h"
#include "tools/q32pcx/formats/input_file_platform.h"
#include "tools/q32pcx/formats/input_spool.h"
#include "tools/q32pcx/formats/pcx/dcx.h"
#include "tools/q32pcx/image/image_io.h"


InputFile::~InputFile()
{
    if (stream_ && stream_ != stdin)
        std::fclose(stream_);
    HostCloseFile(spool_);
    CloseDescriptor(descriptor_);
}

InputSource InputFile::TakeSource()
{
    if (stream_) {
        FILE *stream = stream_;
        stream_ = nullptr;
        return InputSource::OfStream(stream, path_);
    }
    if (descriptor_ >= 0) {
        int descriptor = descriptor_;
        descriptor_ = -1;
        return InputSource::OfFile(descriptor, path_, size_, whole_ ? &contents_ : nullptr);
    }
    return InputSource::OfPath(path_);
}

InputFile::Opened InputFile::OpenByPath(const std::string &name, FILE **stream,
                                        FileFailure *failure)
{
    struct stat status;
    bool there = LongStat(name.c_str(), &status) == 0;
    if (there && S_ISDIR(status.st_mode)) {
        FailInput(failure, "is a directory (convert -r takes the files below it)");
        return Opened::Failed;
    }
    if (!there || S_ISREG(status.st_mode)) {
        // A file (or none: its reader says why it cannot be opened).
        path_ = name;
        size_ = there ? (int64_t)status.st_size : -1;
        return FindFormat(name, failure) ? Opened::File : Opened::Failed;
    }
    *stream = OpenForReading(name.c_str());  // a FIFO, a device
    if (*stream)
        return Opened::Stream;
    FailInput(failure, "cannot open: " + LastSystemError());
    return Opened::Failed;
}

bool InputFile::Open(const std::string &name, bool readOnce, FileFailure *failure)
{
    FILE *stream = nullptr;
    if (name == "-" && StandardStreamClosed(0))
        return FailInput(failure, "standard input is closed");
    if (name == "-") {
        ReadStandardInputAsBinary();
        stream = stdin;
    } else {
        // Natively opened once: what it is, its format and its first reader all come
        // from the one open file.
        Opened opened = OpenNamed(name, &stream, failure);
        if (opened == Opened::NotOpened)  // its reader, or the look at the path, says why
            opened = OpenByPath(name, &stream, failure);
        if (opened != Opened::Stream)
            return opened == Opened::File;
    }
    int first = std::getc(stream);
    if (first == EOF) {
        FailInput(failure, name == "-" ? "standard input is empty" : "the file is empty");
        if (stream != stdin)
            std::fclose(stream);
        return false;
    }
    std::ungetc(first, stream);
    if (readOnce && first == 'P') {
        stream_ = stream;
        path_ = name;
        format_ = Format::Pnm;
        return true;
    }
    SpoolResult spool;
    bool spooled = SpoolStream(stream, name, name != "-", &spool, failure);
    if (stream != stdin)
        std::fclose(stream);
    if (!spooled)
        return false;
    spool_ = spool.file;
    path_ = spool.path;
    format_ = spool.format;
    size_ = (int64_t)spool.size;
    if (spool.cut && (format_ == Format::Pcx || format_ == Format::Dcx))
        note_ = "read as far as its image can reach (" + std::to_string(spool.size) +
                " bytes); the rest of the stream is left unread";
    return true;
}

bool InputFile::FindFormat(const std::string &name, FileFailure *failure)
{
    unsigned char head[formatHeadBytes] = {};
    size_t got = 0;
    std::string unopened;
    ForgetSystemError();
    if (FILE *file = OpenForReading(path_.c_str())) {
        got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    } else {
        unopened = "cannot open: " + LastSystemError();
    }
    return FormatFromHead(name, head, got, unopened, failure);
}

bool InputFile::FormatFromHead(const std::string &name, const unsigned char *head, size_t got,
                               const std::string &unopened, FileFailure *failure)
{
    format_ = name == "-" ? FormatOfContent(head, got) : FormatOfNamedContent(name, head, got);
    // A damaged file named for its format still goes to its reader, which says what is
    // wrong with it.
    if (format_ == Format::Unknown && name != "-")
        format_ = FormatOfPath(name);
    // Without its id a file named .dcx is no DCX file: the module says what it is.
    if (format_ == Format::Dcx && !IsDcx(head, got))
        format_ = Format::Pcx;
    if (format_ == Format::Unknown) {
        return FailInput(failure, !unopened.empty() ? unopened
                                  : got == 0       ? std::string("the file is empty")
                                                   : notAnImageReason);
    }
    return true;
}
