// Netpbm files: P1 to P6 read (the first image of the file), P4, P5 and P6 written.
// The header is parsed character by character, the raster read one row at a time.
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/q32pcx/image_io.h"

#ifdef _WIN32
#define getc_unlocked _getc_nolock
#endif

namespace {

struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A raster read ahead by a thread of its own, a buffer at a time: while the conversion
// works on one buffer, the thread fills the other from the system's cache (for a large
// file in tmpfs that copy takes a fifth of a conversion). The file is the thread's alone
// from here on; a short read is the end of the file.
class BackgroundInput {
public:
    explicit BackgroundInput(FILE *file) : file_(file)
    {
        for (std::vector<char> &buffer : buffers_)
            buffer.resize(imageFileBufferBytes);
        thread_ = std::thread([this] { Run(); });
    }

    ~BackgroundInput()
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            stop_ = true;
        }
        turn_.notify_all();
        thread_.join();
    }

    // Fills dest with the next bytes of the file; false when the file ends first.
    bool Read(void *dest, size_t bytes)
    {
        char *to = (char *)dest;
        while (bytes > 0) {
            if (position_ == size_[current_] && !Next())
                return false;
            size_t left = size_[current_] - position_;
            size_t take = bytes < left ? bytes : left;
            memcpy(to, buffers_[current_].data() + position_, take);
            position_ += take;
            to += take;
            bytes -= take;
        }
        return true;
    }

private:
    // Gives the buffer read through back to the thread and waits for the other one.
    bool Next()
    {
        std::unique_lock<std::mutex> hold(lock_);
        filled_[current_] = false;
        turn_.notify_all();
        current_ ^= 1;
        turn_.wait(hold, [this] { return filled_[current_]; });
        position_ = 0;
        return size_[current_] > 0;
    }

    void Run()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (int next = 0;; next ^= 1) {
            turn_.wait(hold, [this, next] { return stop_ || !filled_[next]; });
            if (stop_)
                return;
            hold.unlock();
            size_t got = fread(buffers_[next].data(), 1, buffers_[next].size(), file_);
            hold.lock();
            size_[next] = got;
            filled_[next] = true;
            turn_.notify_all();
        }
    }

    FILE *file_;
    std::vector<char> buffers_[2];
    size_t size_[2] = {0, 0};  // bytes the thread put into each buffer
    bool filled_[2] = {false, false};  // the buffer is the reader's until given back
    int current_ = 1;  // nothing read yet: the first Read waits for buffer 0
    size_t position_ = 0;
    std::mutex lock_;
    std::condition_variable turn_;
    bool stop_ = false;
    std::thread thread_;
};

// Rows of at least this many bytes are read ahead by a thread (BackgroundInput).
constexpr size_t readAheadRowBytes = 4096;

class PnmReader : public RowReader {
public:
    bool Open(const char *path, std::string *error);
    bool ReadRow(uint8_t *row) override;

private:
    bool ReadHeaderNumber(int *value);
    bool ReadAsciiSample(int *value);
    bool ReadRawRow(uint8_t *row);
    bool ReadAsciiRow(uint8_t *row);
    bool Fail(const char *what);

    FilePtr file_;
    std::vector<char> buffer_;
    int magic_ = 0;       // the digit after 'P'
    int maxval_ = 1;
    int rowsRead_ = 0;
    uint16_t scale_[256]; // sample → 0..255, bit 8 set for a sample above maxval
    std::vector<uint8_t> raw_;
    std::unique_ptr<BackgroundInput> ahead_;  // a large raster, read ahead (after file_)
};

bool PnmReader::Fail(const char *what)
{
    char text[160];
    snprintf(text, sizeof text, "%s (line %d of %d)", what, rowsRead_ + 1, info_.height);
    error_ = text;
    return false;
}

// Skips whitespace and comments, then reads a decimal number.
bool PnmReader::ReadHeaderNumber(int *value)
{
    int c = getc_unlocked(file_.get());
    for (;;) {
        if (c == '#') {
            while (c != EOF && c != '\n' && c != '\r')
                c = getc_unlocked(file_.get());
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            c = getc_unlocked(file_.get());
        } else {
            break;
        }
    }
    if (c < '0' || c > '9')
        return false;
    long number = 0;
    while (c >= '0' && c <= '9') {
        number = number * 10 + (c - '0');
        if (number > 0x7FFFFFFF)
            return false;
        c = getc_unlocked(file_.get());
    }
    *value = (int)number;
    // The one whitespace character that ends the last header field is consumed here;
    // a comment right after a number ends it too.
    if (c == '#')
        ungetc(c, file_.get());
    return true;
}

bool PnmReader::Open(const char *path, std::string *error)
{
    file_.reset(fopen(path, "rb"));
    if (!file_) {
        *error = std::string("cannot open: ") + strerror(errno);
        return false;
    }
    buffer_.resize(imageFileBufferBytes);
    setvbuf(file_.get(), buffer_.data(), _IOFBF, buffer_.size());
    int p = getc_unlocked(file_.get());
    int digit = getc_unlocked(file_.get());
    if (p != 'P' || digit < '1' || digit > '6') {
        *error = "not a PNM file (P1 to P6)";
        return false;
    }
    magic_ = digit - '0';
    int width = 0, height = 0;
    bool bilevel = magic_ == 1 || magic_ == 4;
    if (!ReadHeaderNumber(&width) || !ReadHeaderNumber(&height) ||
        (!bilevel && !ReadHeaderNumber(&maxval_))) {
        *error = "damaged PNM header";
        return false;
    }
    if (width < 1 || height < 1) {
        *error = "the PNM header gives an empty image";
        return false;
    }
    if (maxval_ < 1 || maxval_ > 255) {
        *error = maxval_ > 255 ? "PNM files with 16-bit samples (maxval above 255) are not supported"
                               : "damaged PNM header (maxval 0)";
        return false;
    }
    info_.width = width;
    info_.height = height;
    info_.form = bilevel ? PixelForm::Bilevel
                         : (magic_ == 2 || magic_ == 5) ? PixelForm::Gray8 : PixelForm::Rgb24;
    for (int v = 0; v < 256; ++v)
        scale_[v] = v > maxval_ ? 0x100 : (uint16_t)((v * 255 + maxval_ / 2) / maxval_);
    size_t rawBytes = magic_ == 4 ? RowBytes(PixelForm::Bilevel, width)
                                  : (size_t)width * (magic_ == 6 ? 3 : 1);
    raw_.resize(rawBytes);
    // Wide rasters only: whether a file is read ahead does not depend on its height, so
    // neither does the memory it takes.
    if (magic_ >= 4 && rawBytes >= readAheadRowBytes)
        ahead_ = std::make_unique<BackgroundInput>(file_.get());
    return true;
}

bool PnmReader::ReadRawRow(uint8_t *row)
{
    size_t bytes = raw_.size();
    uint8_t *target = magic_ == 4 || maxval_ != 255 ? raw_.data() : row;
    bool read = ahead_ ? ahead_->Read(target, bytes)
                       : fread(target, 1, bytes, file_.get()) == bytes;
    if (!read)
        return Fail("the file ends early");
    if (magic_ == 4) {
        // PBM's 1 is black; ours is white.
        for (size_t i = 0; i < bytes; ++i)
            row[i] = (uint8_t)~target[i];
        if (info_.width % 8)
            row[bytes - 1] &= (uint8_t)(0xFF00 >> (info_.width % 8));
    } else if (maxval_ != 255) {
        unsigned bad = 0;
        for (size_t i = 0; i < bytes; ++i) {
            uint16_t v = scale_[target[i]];
            bad |= v;
            row[i] = (uint8_t)v;
        }
        if (bad & 0x100)
            return Fail("a sample exceeds the file's maxval");
    }
    return true;
}

bool PnmReader::ReadAsciiSample(int *value)
{
    FILE *f = file_.get();
    int c = getc_unlocked(f);
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#' || c == '\v' || c == '\f') {
        if (c == '#')
            while (c != EOF && c != '\n')
                c = getc_unlocked(f);
        c = getc_unlocked(f);
    }
    if (c < '0' || c > '9')
        return false;
    if (magic_ == 1) {  // P1 samples need no separators
        *value = c - '0';
        return true;
    }
    int number = 0;
    while (c >= '0' && c <= '9') {
        number = number * 10 + (c - '0');
        if (number > 0xFFFF)
            return false;
        c = getc_unlocked(f);
    }
    *value = number;
    return true;
}

bool PnmReader::ReadAsciiRow(uint8_t *row)
{
    int samples = info_.width * (magic_ == 3 ? 3 : 1);
    if (magic_ == 1)
        memset(row, 0, raw_.size());
    for (int i = 0; i < samples; ++i) {
        int v;
        if (!ReadAsciiSample(&v))
            return Fail("the file ends early or holds a bad sample");
        if (magic_ == 1) {
            if (v > 1)
                return Fail("a PBM sample is neither 0 nor 1");
            if (v == 0)  // 0 is white in PBM
                row[i >> 3] |= (uint8_t)(0x80 >> (i & 7));
        } else {
            if (v > maxval_)
                return Fail("a sample exceeds the file's maxval");
            row[i] = (uint8_t)scale_[v];
        }
    }
    return true;
}

bool PnmReader::ReadRow(uint8_t *row)
{
    if (rowsRead_ >= info_.height)
        return Fail("no more lines");
    bool ok = magic_ >= 4 ? ReadRawRow(row) : ReadAsciiRow(row);
    if (ok)
        ++rowsRead_;
    return ok;
}

// A file written from a thread of its own, a buffer at a time: while the writer copies one
// buffer into the system's cache (as long, for a large raster in tmpfs, as converting it),
// the conversion fills the other. A failed write is reported by the next Put or by Close.
// A small file is written at Close, in one piece and without a thread.
class BackgroundOutput {
public:
    // bytes: the size of the whole file. One that fits in a buffer is written at Close,
    // without a thread.
    BackgroundOutput(FILE *file, size_t bytes) : file_(file)
    {
        setvbuf(file_, nullptr, _IONBF, 0);
        size_t size = bytes < imageFileBufferBytes ? bytes + 1 : imageFileBufferBytes;
        for (std::vector<char> &buffer : buffers_)
            buffer.resize(size);
    }

    ~BackgroundOutput()
    {
        if (thread_.joinable()) {
            {
                std::lock_guard<std::mutex> hold(lock_);
                stop_ = true;
            }
            turn_.notify_all();
            thread_.join();
        }
        if (file_)
            fclose(file_);
    }

    bool Put(const void *data, size_t bytes)
    {
        const char *from = (const char *)data;
        while (bytes > 0) {
            size_t room = buffers_[current_].size() - filled_;
            size_t take = bytes < room ? bytes : room;
            memcpy(buffers_[current_].data() + filled_, from, take);
            filled_ += take;
            from += take;
            bytes -= take;
            if (filled_ == buffers_[current_].size() && !HandOver())
                return false;
        }
        return true;
    }

    // Writes what is left and closes the file; false (errno set) if any write failed.
    bool Close()
    {
        bool ok;
        if (!thread_.joinable()) {
            ok = fwrite(buffers_[current_].data(), 1, filled_, file_) == filled_;
            if (!ok)
                error_ = errno ? errno : EIO;
        } else {
            ok = HandOver() && Wait();
        }
        FILE *file = file_;
        file_ = nullptr;
        if (fclose(file) != 0 && ok) {
            error_ = errno;
            ok = false;
        }
        if (!ok)
            errno = error_;
        return ok;
    }

    int error() const { return error_; }

private:
    // Waits until the writer is idle; false once a write has failed.
    bool Wait()
    {
        std::unique_lock<std::mutex> hold(lock_);
        turn_.wait(hold, [this] { return pending_ == 0; });
        return error_ == 0;
    }

    // Gives the filled buffer to the writer and goes on with the other one.
    bool HandOver()
    {
        if (!Wait())
            return false;
        if (filled_ == 0)
            return true;
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
        {
            std::lock_guard<std::mutex> hold(lock_);
            pending_ = filled_;
            pendingIndex_ = current_;
        }
        turn_.notify_all();
        current_ ^= 1;
        filled_ = 0;
        return true;
    }

    void Run()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            turn_.wait(hold, [this] { return pending_ != 0 || stop_; });
            if (pending_ == 0)
                return;
            const char *data = buffers_[pendingIndex_].data();
            size_t bytes = pending_;
            hold.unlock();
            bool ok = fwrite(data, 1, bytes, file_) == bytes;
            int why = errno;
            hold.lock();
            if (!ok && error_ == 0)
                error_ = why ? why : EIO;
            pending_ = 0;
            turn_.notify_all();
        }
    }

    FILE *file_;
    std::vector<char> buffers_[2];
    int current_ = 0;
    size_t filled_ = 0;
    std::mutex lock_;
    std::condition_variable turn_;
    size_t pending_ = 0;  // bytes of buffers_[pendingIndex_] the writer has to write
    int pendingIndex_ = 0;
    bool stop_ = false;
    int error_ = 0;  // errno of the first failed write
    std::thread thread_;
};

class PnmWriter : public RowWriter {
public:
    bool Create(const char *path, PnmKind kind, const ImageInfo &info, std::string *error);
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    std::unique_ptr<BackgroundOutput> output_;
    PnmKind kind_ = PnmKind::Ppm;
    int width_ = 0;
    size_t rowBytes_ = 0;
    std::vector<uint8_t> bits_;
};

bool PnmWriter::Create(const char *path, PnmKind kind, const ImageInfo &info, std::string *error)
{
    kind_ = kind;
    width_ = info.width;
    PixelForm form = kind == PnmKind::Ppm   ? PixelForm::Rgb24
                     : kind == PnmKind::Pgm ? PixelForm::Gray8
                                            : PixelForm::Bilevel;
    rowBytes_ = RowBytes(form, info.width);
    if (kind == PnmKind::Pbm)
        bits_.resize(rowBytes_);
    FILE *file = fopen(path, "wb");
    if (!file) {
        *error = std::string("cannot create: ") + strerror(errno);
        return false;
    }
    output_ = std::make_unique<BackgroundOutput>(file, 64 + rowBytes_ * (size_t)info.height);
    const char *magic = kind == PnmKind::Ppm ? "P6" : kind == PnmKind::Pgm ? "P5" : "P4";
    char header[64];
    int length;
    if (kind == PnmKind::Pbm)
        length = snprintf(header, sizeof header, "%s\n%d %d\n", magic, info.width, info.height);
    else
        length = snprintf(header, sizeof header, "%s\n%d %d\n255\n", magic, info.width,
                          info.height);
    output_->Put(header, (size_t)length);
    return true;
}

bool PnmWriter::WriteRow(const uint8_t *row)
{
    const uint8_t *out = row;
    if (kind_ == PnmKind::Pbm) {
        for (size_t i = 0; i < rowBytes_; ++i)
            bits_[i] = (uint8_t)~row[i];
        if (width_ % 8)
            bits_[rowBytes_ - 1] &= (uint8_t)(0xFF00 >> (width_ % 8));
        out = bits_.data();
    }
    if (!output_->Put(out, rowBytes_)) {
        error_ = std::string("write error: ") + strerror(output_->error());
        return false;
    }
    return true;
}

bool PnmWriter::Finish()
{
    bool ok = output_->Close();
    if (!ok && error_.empty())
        error_ = std::string("write error: ") + strerror(output_->error());
    output_.reset();
    return ok;
}

}  // namespace

std::unique_ptr<RowReader> OpenPnmReader(const char *path, std::string *error)
{
    auto reader = std::make_unique<PnmReader>();
    if (!reader->Open(path, error))
        return nullptr;
    return reader;
}

std::unique_ptr<RowWriter> CreatePnmWriter(const char *path, PnmKind kind, const ImageInfo &info,
                                           std::string *error)
{
    auto writer = std::make_unique<PnmWriter>();
    if (!writer->Create(path, kind, info, error))
        return nullptr;
    return writer;
}
