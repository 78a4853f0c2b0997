// Netpbm files read: P1 to P6 (the first image of the file), one row at a time.
//
// Hazards, each handled below:
// - the header states the size: it is parsed into 64 bits, and a raster is checked
//   against the bytes the file really has left before anything is allocated (a raw
//   raster needs row × height bytes, a plain one at least a byte per P1 pixel and two
//   per P2/P3 sample but the last);
// - a '#' comment may follow any header number, maxval included: like netpbm, a
//   comment there and its line end make up the one whitespace byte before a raw
//   raster; a comment ends at LF or CR, in the header and in a plain raster alike;
// - a P1 row is (width + 7) / 8 bytes of bits, not width;
// - memory: the row buffer and the read-ahead are allocated at the first row, not at
//   the open, so an image refused for its output costs nothing; an allocation that
//   fails is that file's failure.
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "tools/q32pcx/files/double_buffer.h"
#include "tools/q32pcx/files/file_position.h"
#include "tools/q32pcx/image/image_io.h"

namespace {

struct FileCloser {
    void operator()(FILE *file) const { fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The bytes of a regular file from its current position to its end; -1 when the
// file is not one whose length is known (a pipe, a terminal). fileSize: its length
// when the caller knows it already, else -1 to ask the system.
int64_t BytesLeft(FILE *file, int64_t fileSize)
{
    if (fileSize < 0)
        fileSize = RegularFileSize(file);
    if (fileSize < 0)
        return -1;
    int64_t position = StreamPosition(file);
    if (position < 0 || position > fileSize)
        return -1;
    return fileSize - position;
}

// A raster read ahead by a thread of its own, a buffer at a time: while the conversion
// works on one buffer, the thread fills the other from the system's cache (for a large
// file in tmpfs that copy takes a fifth of a conversion). The file is the thread's alone
// from here on; a short read is the end of the file.
class BackgroundInput {
public:
    explicit BackgroundInput(FILE *file) : buffers_(imageFileBufferBytes), file_(file)
    {
        thread_ = std::thread([this] { Run(); });
    }

    ~BackgroundInput()
    {
        buffers_.Close();
        thread_.join();
    }

    // Fills dest with the next bytes of the file; false when the file ends first.
    bool Read(void *dest, size_t bytes)
    {
        uint8_t *to = (uint8_t *)dest;
        while (bytes > 0) {
            if (position_ == current_.size) {
                if (current_)
                    buffers_.Release();
                current_ = buffers_.Receive();
                position_ = 0;
                if (!current_)
                    return false;
                continue;
            }
            size_t left = current_.size - position_;
            size_t take = bytes < left ? bytes : left;
            memcpy(to, current_.data + position_, take);
            position_ += take;
            to += take;
            bytes -= take;
        }
        return true;
    }

private:
    void Run()
    {
        while (DoubleBuffer::Span span = buffers_.Acquire()) {
            size_t got = fread(span.data, 1, span.size, file_);
            buffers_.Publish(got);
            if (got < span.size)
                break;
        }
        buffers_.Close();
    }

    DoubleBuffer buffers_;
    FILE *file_;
    DoubleBuffer::Span current_;  // the buffer being read from, the consumer's
    size_t position_ = 0;
    std::thread thread_;  // last: it starts once everything else is in place
};

// Rows of at least this many bytes are read ahead by a thread (BackgroundInput).
constexpr size_t readAheadRowBytes = 4096;

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

class PnmReader : public RowReader {
public:
    // fileBytes: the file's length, -1 to ask the system. bigBuffer: give the file a
    // large stdio buffer, so that a row seldom costs a system call. fileSize: a regular
    // file's length known already (then nothing is asked of the system), else -1.
    bool Open(FILE *file, int64_t fileBytes, bool bigBuffer, FileFailure *failure,
              int64_t fileSize = -1);
    bool ReadRow(uint8_t *row) override;
    // --depth 8 (or an output of 8 bits): maxval above 255 scaled to 8 bits, else to 16.
    void AcceptWideSamples() { depth8_ = true; }

private:
    bool ReadHeaderNumber(uint64_t *value);
    bool CheckRasterFits(int64_t bytesLeft, FileFailure *failure);
    void SkipComment();
    int SkipSpaceAndComments();
    bool ReadAsciiSample(int *value);
    bool Prepare();
    bool ReadRawRow(uint8_t *row);
    bool WidenRawRow(const uint8_t *raw, uint8_t *row);
    bool Wide() const { return maxval_ > 255 && !depth8_; }
    bool ReadAsciiRow(uint8_t *row);
    bool Fail(const char *what);

    std::unique_ptr<char[]> buffer_;  // file_'s stdio buffer: declared first, freed last
    FilePtr file_;
    int64_t fileSize_ = -1;  // a regular file's length known to the caller, else -1
    int magic_ = 0;       // the digit after 'P'
    int maxval_ = 1;
    int rowsRead_ = 0;
    uint64_t samplesPerRow_ = 0;  // ASCII samples (P1 to P3), raw bytes (P4 to P6)
    uint16_t scale_[256]; // sample → 0..255, bit 8 set for a sample above maxval
    bool depth8_ = false;
    std::vector<uint8_t> scaleWide_;  // maxval above 255: sample (0..maxval) → 0..255
    std::vector<uint16_t> widen_;     // kept wide, maxval below 65535: → 0..65535
    bool prepared_ = false;
    std::vector<uint8_t> raw_;
    std::unique_ptr<BackgroundInput> ahead_;  // a large raster, read ahead (after file_)
};

bool PnmReader::Fail(const char *what)
{
    char text[160];
    snprintf(text, sizeof text, "%s (line %d of %d)", what, rowsRead_ + 1, info_.height);
    return FailInput(&failure_, text);
}

// Reads the rest of a comment, its line end (LF or CR) included.
void PnmReader::SkipComment()
{
    FILE *f = file_.get();
    int c;
    do
        c = getc_unlocked(f);
    while (c != EOF && c != '\n' && c != '\r');
}

// The first character that is neither whitespace nor part of a comment.
int PnmReader::SkipSpaceAndComments()
{
    FILE *f = file_.get();
    int c = getc_unlocked(f);
    while (c == '#' || IsSpace(c)) {
        if (c == '#')
            SkipComment();
        c = getc_unlocked(f);
    }
    return c;
}

// Skips whitespace and comments, then reads a decimal number (saturated above 2^32,
// far beyond any value the header may hold). The one character that ends it is
// consumed; a comment there is consumed with its line end, as netpbm does, so that the
// raster starts right after it.
bool PnmReader::ReadHeaderNumber(uint64_t *value)
{
    FILE *f = file_.get();
    int c = SkipSpaceAndComments();
    if (c < '0' || c > '9')
        return false;
    uint64_t number = 0;
    while (c >= '0' && c <= '9') {
        if (number <= 0xFFFFFFFFu)
            number = number * 10 + (uint64_t)(c - '0');
        c = getc_unlocked(f);
    }
    *value = number;
    if (c == '#')
        SkipComment();
    return true;
}

// Refuses a header whose raster cannot be in what is left of the file.
bool PnmReader::CheckRasterFits(int64_t bytesLeft, FileFailure *failure)
{
    if (bytesLeft < 0)
        return true;
    uint64_t rows = (uint64_t)info_.height, needed = 0;
    bool fits = CheckedMultiply(samplesPerRow_, rows, &needed);
    // Plain samples but P1's need a separator between them.
    if (fits && (magic_ == 2 || magic_ == 3))
        fits = CheckedMultiply(needed, 2, &needed), --needed;
    if (fits && needed <= (uint64_t)bytesLeft)
        return true;
    char text[200];
    snprintf(text, sizeof text,
             "the file ends early: %d × %d pixels take %s%llu bytes, and %lld are left after "
             "the header",
             info_.width, info_.height, magic_ <= 3 ? "at least " : "",
             (unsigned long long)needed, (long long)bytesLeft);
    return FailInput(failure,
                     fits ? text : "the file ends early: its header describes more pixels than any file holds");
}

bool PnmReader::Open(FILE *file, int64_t fileBytes, bool bigBuffer, FileFailure *failure,
                     int64_t fileSize)
{
    file_.reset(file);
    fileSize_ = fileSize;
    if (bigBuffer) {
        // No larger than the file: a batch of small files would otherwise clear and
        // map a megabyte for each.
        size_t bytes = imageFileBufferBytes;
        struct stat status;
        if (fileSize < 0 && fstat(fileno(file_.get()), &status) == 0 && S_ISREG(status.st_mode))
            fileSize = (int64_t)status.st_size;
        if (fileSize >= 0 && fileSize < (int64_t)bytes)
            bytes = fileSize < 4096 ? 4096 : (size_t)fileSize;
        buffer_.reset(new char[bytes]);
        setvbuf(file_.get(), buffer_.get(), _IOFBF, bytes);
    }
    int p = getc_unlocked(file_.get());
    int digit = getc_unlocked(file_.get());
    if (p != 'P' || digit < '1' || digit > '6')
        return FailInput(failure, "not a PNM file (P1 to P6)");
    magic_ = digit - '0';
    uint64_t width = 0, height = 0, maxval = 1;
    bool bilevel = magic_ == 1 || magic_ == 4;
    if (!ReadHeaderNumber(&width) || !ReadHeaderNumber(&height) ||
        (!bilevel && !ReadHeaderNumber(&maxval)))
        return FailInput(failure, "damaged PNM header");
    if (!CheckImageSize((int64_t)width, (int64_t)height, failure))
        return false;
    if (maxval < 1 || maxval > 65535)
        return FailInput(failure, maxval > 65535 ? "damaged PNM header (maxval above 65535)"
                                                 : "damaged PNM header (maxval 0)");
    maxval_ = (int)maxval;
    scaledFromWide_ = maxval_ > 255 && depth8_;
    if (Wide() && maxval_ < 65535) {
        widen_.resize((size_t)maxval_ + 1);
        for (uint32_t v = 0; v <= (uint32_t)maxval_; ++v)
            widen_[v] = (uint16_t)((v * 65535 + (uint32_t)maxval_ / 2) / (uint32_t)maxval_);
    }
    if (maxval_ > 255 && depth8_) {
        // Rounded to the nearest: (v × 255 + 32767) / 65535 for a maxval of 65535.
        scaleWide_.resize((size_t)maxval_ + 1);
        for (int v = 0; v <= maxval_; ++v)
            scaleWide_[v] = (uint8_t)(((uint32_t)v * 255 + (uint32_t)maxval_ / 2) / (uint32_t)maxval_);
    }
    info_.width = (int)width;
    info_.height = (int)height;
    info_.form = bilevel ? PixelForm::Bilevel
                         : (magic_ == 2 || magic_ == 5) ? PixelForm::Gray8 : PixelForm::Rgb24;
    if (Wide())
        info_.form = WideFormOf(info_.form);
    for (int v = 0; v < 256; ++v)
        scale_[v] = v > maxval_ ? 0x100 : (uint16_t)((v * 255 + maxval_ / 2) / maxval_);
    samplesPerRow_ = magic_ == 4 ? RowBytes64(PixelForm::Bilevel, width)
                                 : width * (magic_ == 3 || magic_ == 6 ? 3 : 1);
    if (magic_ >= 5 && maxval_ > 255)
        samplesPerRow_ *= 2;  // raw bytes: two a sample, most significant first
    // The file's own fault first: a raster it cannot hold.
    int64_t left = fileBytes >= 0 ? fileBytes : BytesLeft(file_.get(), fileSize_);
    return CheckRasterFits(left, failure) && CheckRowMemory(info_.width, failure, Wide());
}

// What the rows need, once: the raw row and, for a wide raster, the read-ahead.
bool PnmReader::Prepare()
{
    prepared_ = true;
    try {
        if (magic_ >= 4) {
            raw_.resize((size_t)samplesPerRow_);
            // Wide rasters only: whether a file is read ahead does not depend on its
            // height, so neither does the memory it takes.
            if (raw_.size() >= readAheadRowBytes)
                ahead_ = std::make_unique<BackgroundInput>(file_.get());
        }
    } catch (const std::bad_alloc &) {
        return Fail("out of memory for a row of the image");
    } catch (const std::system_error &) {
        return Fail("cannot start the thread that reads the file");
    }
    return true;
}

bool PnmReader::ReadRawRow(uint8_t *row)
{
    size_t bytes = raw_.size();
    // Samples that are the row already: 8 bits of maxval 255, 16 bits of 65535 kept wide.
    bool asTheyAre = maxval_ == 255 || (Wide() && maxval_ == 65535);
    uint8_t *target = magic_ == 4 || !asTheyAre ? raw_.data() : row;
    bool wide = maxval_ > 255;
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
    } else if (asTheyAre) {
        // read into row already
    } else if (Wide()) {
        return WidenRawRow(target, row);
    } else if (wide) {
        for (size_t i = 0; i < bytes / 2; ++i) {
            unsigned v = (unsigned)target[2 * i] << 8 | target[2 * i + 1];
            if (v > (unsigned)maxval_)
                return Fail("a sample exceeds the file's maxval");
            row[i] = scaleWide_[v];
        }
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

// Samples of a maxval from 256 to 65534 to the full 16 bits, big-endian.
bool PnmReader::WidenRawRow(const uint8_t *raw, uint8_t *row)
{
    for (size_t i = 0; i < raw_.size() / 2; ++i) {
        unsigned v = (unsigned)raw[2 * i] << 8 | raw[2 * i + 1];
        if (v > (unsigned)maxval_)
            return Fail("a sample exceeds the file's maxval");
        row[2 * i] = (uint8_t)(widen_[v] >> 8);
        row[2 * i + 1] = (uint8_t)widen_[v];
    }
    return true;
}

bool PnmReader::ReadAsciiSample(int *value)
{
    FILE *f = file_.get();
    int c = SkipSpaceAndComments();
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
    // The character that ended the number may open a comment: put it back.
    if (c == '#')
        ungetc(c, f);
    *value = number;
    return true;
}

bool PnmReader::ReadAsciiRow(uint8_t *row)
{
    size_t samples = (size_t)samplesPerRow_;
    if (magic_ == 1)
        memset(row, 0, RowBytes(PixelForm::Bilevel, info_.width));
    for (size_t i = 0; i < samples; ++i) {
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
            if (Wide()) {
                unsigned wide = maxval_ == 65535 ? (unsigned)v : widen_[v];
                row[2 * i] = (uint8_t)(wide >> 8);
                row[2 * i + 1] = (uint8_t)wide;
            } else {
                row[i] = maxval_ > 255 ? scaleWide_[v] : (uint8_t)scale_[v];
            }
        }
    }
    return true;
}

bool PnmReader::ReadRow(uint8_t *row)
{
    if (rowsRead_ >= info_.height)
        return Fail("no more lines");
    if (!prepared_ && !Prepare())
        return false;
    bool ok = magic_ >= 4 ? ReadRawRow(row) : ReadAsciiRow(row);
    if (ok)
        ++rowsRead_;
    return ok;
}

}  // namespace

namespace {

std::unique_ptr<RowReader> OpenPnm(FILE *file, int64_t fileBytes, bool bigBuffer,
                                   FileFailure *failure, bool depth8 = false,
                                   int64_t fileSize = -1)
{
    FilePtr owned(file);  // closed should the reader not be had
    auto reader = std::make_unique<PnmReader>();
    if (depth8)
        reader->AcceptWideSamples();
    // From here the reader owns the file.
    if (!reader->Open(owned.release(), fileBytes, bigBuffer, failure, fileSize))
        return nullptr;
    return reader;
}

}  // namespace

std::unique_ptr<RowReader> OpenPnmStream(FILE *file, int64_t fileBytes, FileFailure *failure,
                                         bool depth8)
{
    return OpenPnm(file, fileBytes, false, failure, depth8);
}

std::unique_ptr<RowReader> OpenPnmFile(FILE *file, int64_t fileSize, FileFailure *failure,
                                       bool depth8)
{
    return OpenPnm(file, -1, true, failure, depth8, fileSize);
}
