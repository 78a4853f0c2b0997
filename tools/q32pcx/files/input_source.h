// The bytes of an input, as its readers get them: one source type for every input, so
// that opening an input is one switch. An input hands its bytes over once, as
//   - Path:   a file to open by its name (every named file on Windows; the copy of a
//             stream that could not be sought in);
//   - File:   natively the file open at its start, from which its format was found, with
//             its bytes when a small one was read whole then;
//   - Stream: a PNM stream read as it comes, once;
//   - Window: a part of a file (a DCX page), for the module only, given to it in place
//             (host.h's HostOpenPageInPlace), never copied whole.
// The tool's own readers take a stream of any kind but Window; the module takes an open
// file of any kind but Stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/q32pcx/failure/failure.h"

class InputSource {
public:
    enum class Kind { Path, File, Stream, Window };

    static InputSource OfPath(const std::string &path);
    // descriptor open at its start, taken over; whole: its size bytes when read whole
    // (they must outlive the source), else nullptr.
    static InputSource OfFile(int descriptor, const std::string &path, int64_t size,
                              const std::vector<uint8_t> *whole);
    // stream taken over (standard input is never closed).
    static InputSource OfStream(FILE *stream, const std::string &path);
    static InputSource OfWindow(const std::string &path, uint64_t offset, uint64_t size);

    InputSource() = default;
    InputSource(InputSource &&other) noexcept;
    InputSource &operator=(InputSource &&other) noexcept;
    ~InputSource();
    InputSource(const InputSource &) = delete;
    InputSource &operator=(const InputSource &) = delete;

    Kind kind() const { return kind_; }
    // What is opened by name: the file, or the file the window is of.
    const std::string &path() const { return path_; }
    // The bytes there are: a File's length as opened, a Window's; -1 for the others.
    int64_t size() const { return size_; }

    // For the tool's readers: the bytes as a stream from their start, given away (the
    // bytes in memory when held, else the open file, the stream, or the path opened).
    // nullptr with *failure set ("cannot open: REASON") when it cannot be made.
    FILE *TakeStream(FileFailure *failure);
    // For the module: the bytes as a file open at their start, given away (a memory file
    // of the bytes when held, the open file, the path opened, the window in place).
    // HFILE_ERROR with *failure set when it cannot be opened.
    HFILE OpenForModule(FileFailure *failure);

private:
    void Close();

    Kind kind_ = Kind::Path;
    std::string path_;
    int descriptor_ = -1;
    const std::vector<uint8_t> *whole_ = nullptr;
    FILE *stream_ = nullptr;
    int64_t size_ = -1;
    uint64_t offset_ = 0;
};
