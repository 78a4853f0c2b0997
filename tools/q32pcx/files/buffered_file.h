// A stdio file and the large buffer it reads or writes through, owned together: the file
// is closed before its buffer goes, on every path, since fclose flushes from the buffer.
#pragma once

#include <cstdio>
#include <memory>

#include "tools/q32pcx/image/image_io.h"

class BufferedFile {
public:
    BufferedFile() = default;
    BufferedFile(const BufferedFile &) = delete;
    BufferedFile &operator=(const BufferedFile &) = delete;
    ~BufferedFile() { Close(); }

    // Takes over file (nullptr: nothing) and gives it the buffer.
    void Adopt(FILE *file)
    {
        Close();
        file_ = file;
        if (!file_)
            return;
        buffer_.reset(new (std::nothrow) char[imageFileBufferBytes]);
        if (buffer_)
            setvbuf(file_, buffer_.get(), _IOFBF, imageFileBufferBytes);
    }

    FILE *get() const { return file_; }
    explicit operator bool() const { return file_ != nullptr; }

    // Closes the file (writing what is buffered) and then frees the buffer; false when
    // the flush or the close failed, errno saying why.
    bool Close()
    {
        bool ok = true;
        if (file_)
            ok = fclose(file_) == 0;
        file_ = nullptr;
        buffer_.reset();
        return ok;
    }

private:
    FILE *file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
};
