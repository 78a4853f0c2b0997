// An input of `convert` or `info`: a file by its path, or standard input ("-"). Its
// format comes from its first bytes, else from its extension. The module seeks in what
// it reads (a 256-colour palette is found from the end of the file), so an input that
// cannot be sought in (standard input, a pipe, a FIFO, a device) is first copied to a
// nameless scratch file, no further than its image can reach (input_spool.h); only a
// PNM image read once streams as it comes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/input_source.h"
#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/formats/formats.h"

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Opens name ("-" for standard input) and finds its format. readOnce: the caller
    // reads the image once from its start, so a PNM stream needs no copy. False with
    // *failure set for a directory, an empty stream or what is no image the tool reads.
    bool Open(const std::string &name, bool readOnce, FileFailure *failure);

    // What the caller tells of the input after Open succeeded (a stream read only as
    // far as its image reaches, the rest left unread); empty when there is nothing.
    const std::string &note() const { return note_; }
    Format format() const { return format_; }
    // What the readers open by name: the file itself, or the copy of a stream.
    const std::string &path() const { return path_; }
    // Its bytes for the first reader, given away once (input_source.h): natively a regular
    // file as opened to find its format, at its start (with its bytes when one of at
    // most imageFileBufferBytes was read whole then); a PNM stream to read as it comes;
    // else, and for every later reader, path() to open.
    InputSource TakeSource();
    // Its length as it was opened (or looked at, or copied); -1 when not known.
    int64_t size() const { return size_; }
    // Its FileIdentityKey, from that open file; empty when it was not opened so.
    const std::string &identity() const { return identity_; }

private:
    bool FindFormat(const std::string &name, FileFailure *failure);
    bool FormatFromHead(const std::string &name, const unsigned char *head, size_t got,
                        const std::string &unopened, FileFailure *failure);
    // How a named input was opened: a file whose format is found (or Failed, *failure
    // set), a FIFO or a device to read as a stream (*stream), or not at all.
    enum class Opened { File, Stream, Failed, NotOpened };
    // Natively: name opened once, its format found from that open file (NotOpened when
    // it is not there or a directory, and always on Windows). input_file_posix.cpp.
    Opened OpenNamed(const std::string &name, FILE **stream, FileFailure *failure);
    Opened OpenByPath(const std::string &name, FILE **stream, FileFailure *failure);

    std::string path_;
    std::string note_;
    int descriptor_ = -1;
    std::vector<uint8_t> contents_;
    bool whole_ = false;
    std::string identity_;
    int64_t size_ = -1;
    FILE *stream_ = nullptr;
    Format format_ = Format::Unknown;
    HFILE spool_ = HFILE_ERROR;  // the copy of a stream, open while path_ names it
};
