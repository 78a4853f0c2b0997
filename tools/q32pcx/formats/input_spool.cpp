// A stream's copy for the readers that seek, as far as its format lets the image reach.
#include "tools/q32pcx/formats/input_spool.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/q32pcx/formats/pcx/dcx.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

constexpr size_t chunkBytes = 1 << 16;
constexpr size_t pcxHeaderBytes = 128;
constexpr size_t headBytes = formatHeadBytes;  // what FormatOfContent looks at
constexpr size_t pngSignatureBytes = 8;

// The stream copied to the scratch file as far as asked, and the copy read back. The
// first bytes, read already to find the format, come first.
class Spool {
public:
    Spool(FILE *in, HFILE out, const uint8_t *head, size_t count)
        : in_(in), out_(out), buffer_(chunkBytes), replay_((const char *)head, count)
    {
    }

    // Copies until the copy holds until bytes or the stream ends; false after a failure.
    bool CopyUntil(uint64_t until, FileFailure *failure)
    {
        while (size() < until && replayed_ < replay_.size())
            pending_.push_back(replay_[replayed_++]);
        if (!Flush(failure))
            return false;
        while (size_ < until && !ended_) {
            uint64_t left = until - size_;
            size_t want = left < buffer_.size() ? (size_t)left : buffer_.size();
            size_t got = std::fread(buffer_.data(), 1, want, in_);
            if (got < want && !Ended(failure))
                return false;
            if (got > 0 && !Write(buffer_.data(), got, failure))
                return false;
        }
        return true;
    }
    // The next byte of the stream, copied; -1 at its end or after a failure (*failure set).
    int NextByte(FileFailure *failure)
    {
        int byte = replayed_ < replay_.size() ? (uint8_t)replay_[replayed_++]
                   : ended_                   ? EOF
                                              : std::getc(in_);
        if (byte == EOF) {
            Ended(failure);
            return -1;
        }
        pending_.push_back((char)byte);
        if (pending_.size() >= chunkBytes && !Flush(failure))
            return -1;
        return byte;
    }
    // The bytes of the copy at [at, at + count), as far as it reaches: how many.
    size_t ReadBack(uint64_t at, uint8_t *into, size_t count)
    {
        if (at >= size_ || _llseek(out_, (LONG)at, FILE_BEGIN) != (LONG)at)
            return 0;
        UINT got = _lread(out_, into, (UINT)(count < size_ - at ? count : size_ - at));
        _llseek(out_, 0, FILE_END);
        return got == (UINT)-1 ? 0 : got;
    }
    // Whether the stream holds a byte beyond what was copied.
    bool GoesOn()
    {
        if (replayed_ < replay_.size())
            return true;
        if (ended_)
            return false;
        int byte = std::getc(in_);
        return byte != EOF;
    }
    bool Finish(FileFailure *failure) { return Flush(failure) && _llseek(out_, 0, FILE_BEGIN) == 0; }
    uint64_t size() const { return size_ + pending_.size(); }
    bool ended() const { return ended_; }
    // A read or a write of the copy failed.
    bool failed() const { return failed_; }

private:
    // The stream stopped giving bytes: at its end, or false with *failure for a failed read.
    bool Ended(FileFailure *failure)
    {
        ended_ = true;
        if (!std::ferror(in_))
            return true;
        failed_ = true;
        return FailInput(failure, "cannot read: " + LastSystemError());
    }
    bool Write(const char *data, size_t count, FileFailure *failure)
    {
        ForgetSystemError();
        if (_lwrite(out_, data, (UINT)count) != (UINT)count) {
            failed_ = true;
            return FailInput(failure, "cannot copy the input to a scratch file: " +
                                          SystemErrorText(LastWriteErrorCode()));
        }
        size_ += count;
        return true;
    }
    bool Flush(FileFailure *failure)
    {
        bool written = pending_.empty() || Write(pending_.data(), pending_.size(), failure);
        pending_.clear();
        return written;
    }

    FILE *in_;
    HFILE out_;
    uint64_t size_ = 0;  // bytes written to the copy
    bool ended_ = false;
    bool failed_ = false;
    std::vector<char> buffer_;
    std::string pending_;  // bytes read one at a time, not yet written
    std::string replay_;   // the first bytes, read before the copy began
    size_t replayed_ = 0;  // how many of them were taken
};

uint32_t Little32(const uint8_t *bytes)
{
    return bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 | (uint32_t)bytes[3] << 24;
}

uint32_t Big32(const uint8_t *bytes)
{
    return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
}

// The most a PCX file starting at offset of the copy can reach; the copy holds its header
// once this returns, when the stream has one.
bool PcxEnd(Spool &spool, uint64_t offset, uint64_t *end, FileFailure *failure)
{
    if (!spool.CopyUntil(offset + pcxHeaderBytes, failure))
        return false;
    uint8_t header[pcxHeaderBytes];
    if (spool.ReadBack(offset, header, sizeof header) != sizeof header) {
        *end = spool.size();  // no whole header: its reader says so
        return true;
    }
    *end = offset + HostPcxBytesAtMost(header);
    return true;
}

// A DCX file reaches as far as the page its table puts last can.
bool DcxEnd(Spool &spool, uint64_t *end, FileFailure *failure)
{
    if (!spool.CopyUntil(dcxTableBytes, failure))
        return false;
    std::vector<uint8_t> table(dcxTableBytes);
    table.resize(spool.ReadBack(0, table.data(), table.size()));
    uint64_t last = 0;
    for (size_t at = 4; at + 4 <= table.size(); at += 4) {
        uint32_t offset = Little32(table.data() + at);
        if (offset == 0)
            break;
        if (offset > last && offset <= spoolLargest - pcxHeaderBytes)
            last = offset;
    }
    if (last == 0) {
        *end = spool.size();
        return true;
    }
    return PcxEnd(spool, last, end, failure);
}

bool IsChunkType(const uint8_t *type)
{
    for (int i = 0; i < 4; ++i)
        if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z')))
            return false;
    return true;
}

// A PNG file ends with its IEND chunk: copied chunk by chunk. One that is no chunk stops
// the copy, and its reader says what is wrong.
bool CopyPng(Spool &spool, FileFailure *failure)
{
    uint64_t at = pngSignatureBytes;
    for (;;) {
        if (!spool.CopyUntil(at + 8, failure))
            return false;
        uint8_t head[8];
        if (spool.ReadBack(at, head, sizeof head) != sizeof head)
            return true;
        uint32_t length = Big32(head);
        if (length > 0x7FFFFFFF || !IsChunkType(head + 4))
            return true;
        uint64_t next = at + 8 + length + 4;
        if (next > spoolLargest)
            return FailInput(failure, "longer than the 2 GB q32pcx reads from a stream");
        if (!spool.CopyUntil(next, failure))
            return false;
        if (spool.ended() || std::memcmp(head + 4, "IEND", 4) == 0)
            return true;
        at = next;
    }
}

// The header of a PNM file after its two-byte magic: width, height and (but for P1 and
// P4) the largest sample, copied a byte at a time. False with *parsed false when it is
// no header (its reader says why), or after a failure.
bool ReadPnmNumbers(Spool &spool, char kind, uint64_t numbers[3], bool *parsed,
                    FileFailure *failure)
{
    *parsed = false;
    int count = kind == '1' || kind == '4' ? 2 : 3;
    for (int i = 0; i < count; ++i) {
        int byte = spool.NextByte(failure);
        for (;;) {  // blanks and comments
            if (byte == '#')
                while (byte >= 0 && byte != '\n' && byte != '\r')
                    byte = spool.NextByte(failure);
            else if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' ||
                     byte == '\v' || byte == '\f')
                byte = spool.NextByte(failure);
            else
                break;
        }
        if (byte < '0' || byte > '9')
            return !spool.failed();
        uint64_t value = 0;
        while (byte >= '0' && byte <= '9') {
            value = value * 10 + (uint64_t)(byte - '0');
            if (value > 0xFFFFFFFF)
                return true;
            byte = spool.NextByte(failure);
        }
        if (byte < 0)  // the end, or a failed read
            return !spool.failed();
        numbers[i] = value;  // the blank behind the last number is the raster's start
    }
    *parsed = true;
    return true;
}

uint16_t Little16(const uint8_t *bytes) { return (uint16_t)(bytes[0] | bytes[1] << 8); }

// A BMP file's image ends where its header's size puts it: the rows at their stride, or
// with RLE at most two bytes a pixel and an end of line a row (an image of encoded runs
// of one pixel). Its own size field is not believed: readers go by the rows.
bool BmpEnd(Spool &spool, uint64_t *end, FileFailure *failure)
{
    uint8_t header[34] = {};
    if (!spool.CopyUntil(sizeof header, failure))
        return false;
    if (spool.ReadBack(0, header, sizeof header) != sizeof header) {
        *end = spool.size();  // its reader says it is cut short
        return true;
    }
    uint64_t offset = Little32(header + 10);
    uint64_t width, height, bits, compression = 0;
    if (Little32(header + 14) == 12) {  // OS/2 1.x
        width = Little16(header + 18);
        height = Little16(header + 20);
        bits = Little16(header + 24);
    } else {
        int32_t signedHeight = (int32_t)Little32(header + 22);
        width = (uint32_t)std::abs((int32_t)Little32(header + 18));
        height = signedHeight < 0 ? (uint64_t)(-(int64_t)signedHeight) : (uint64_t)signedHeight;
        bits = Little16(header + 28);
        compression = Little32(header + 30);
    }
    uint64_t rows = compression == 1 || compression == 2 ? height * (2 * width + 2) + 2
                                                          : height * ((width * bits + 31) / 32 * 4);
    *end = offset + rows;
    return true;
}

// A TGA file (known by its name only): its header, image ID and colour map, the pixels
// with RLE at worst a packet header a pixel, and the footer and extension area after.
bool TgaEnd(Spool &spool, uint64_t *end, FileFailure *failure)
{
    uint8_t header[18] = {};
    if (!spool.CopyUntil(sizeof header, failure))
        return false;
    if (spool.ReadBack(0, header, sizeof header) != sizeof header) {
        *end = spool.size();
        return true;
    }
    uint64_t map = (uint64_t)Little16(header + 5) * ((header[7] + 7) / 8);
    uint64_t pixelBytes = (header[16] + 7) / 8;
    uint64_t pixels = (uint64_t)Little16(header + 12) * Little16(header + 14);
    *end = sizeof header + header[0] + map + pixels * (pixelBytes + 1) + 26 + 495;
    return true;
}

// A WebP file is a RIFF file: its size is in its header.
bool WebpEnd(Spool &spool, uint64_t *end, FileFailure *failure)
{
    uint8_t header[8] = {};
    if (!spool.CopyUntil(sizeof header, failure))
        return false;
    if (spool.ReadBack(0, header, sizeof header) != sizeof header) {
        *end = spool.size();
        return true;
    }
    uint64_t size = Little32(header + 4);
    *end = 8 + size + (size & 1);
    return true;
}

// A binary PNM file ends with its raster; a plain one (numbers in text) at the latest
// where each sample had a line of its own: lines hold at most 70 characters.
bool PnmEnd(Spool &spool, char kind, uint64_t *end, FileFailure *failure)
{
    for (int i = 0; i < 2; ++i)  // the magic, seen already
        spool.NextByte(failure);
    uint64_t numbers[3] = {0, 0, 1};
    bool parsed = false;
    if (!ReadPnmNumbers(spool, kind, numbers, &parsed, failure))
        return false;
    if (!parsed) {
        *end = spool.size();
        return true;
    }
    uint64_t width = numbers[0], height = numbers[1];
    if (kind >= '1' && kind <= '3') {
        constexpr uint64_t sampleLine = 72;  // 70 characters, the line's end, one to spare
        *end = spool.size() + width * height * (kind == '3' ? 3 : 1) * sampleLine;
        return true;
    }
    uint64_t sampleBytes = numbers[2] > 255 ? 2 : 1;
    uint64_t rowBytes = kind == '4' ? (width + 7) / 8
                        : kind == '5' ? width * sampleBytes
                                      : width * 3 * sampleBytes;
    *end = spool.size() + rowBytes * height;
    return true;
}

}  // namespace

bool SpoolStream(FILE *stream, const std::string &name, bool named, SpoolResult *result,
                 FileFailure *failure)
{
    *result = SpoolResult{};
    uint8_t head[headBytes];
    size_t got = std::fread(head, 1, sizeof head, stream);
    if (got < sizeof head && std::ferror(stream))
        return FailInput(failure, "cannot read: " + LastSystemError());
    if (got == 0)
        return FailInput(failure, named ? "the file is empty" : "standard input is empty");
    Format format = FormatOfContent(head, got);
    if (format == Format::Unknown && named)
        format = FormatOfPath(name);
    if (format == Format::Dcx && !IsDcx(head, got))
        format = Format::Pcx;
    if (format == Format::Unknown)
        return FailInput(failure, notAnImageReason);
    bool pnm = format == Format::Pnm || format == Format::Ppm || format == Format::Pgm ||
               format == Format::Pbm;
    std::string error;
    HFILE file = HostCreateNamelessFile(&error, &result->path);
    if (file == HFILE_ERROR)
        return FailInput(failure, error);
    Spool spool(stream, file, head, got);
    uint64_t end = 0;
    char pnmKind = head[0] == 'P' && got > 1 ? (char)head[1] : '0';
    // GIF, TIFF and JPEG tell no end in their first bytes: as far as the stream goes.
    bool open = format == Format::Gif || format == Format::Tiff || format == Format::Jpeg;
    end = spoolLargest + 1;
    bool ok = format == Format::Pcx    ? PcxEnd(spool, 0, &end, failure)
              : format == Format::Dcx  ? DcxEnd(spool, &end, failure)
              : format == Format::Png  ? CopyPng(spool, failure)
              : format == Format::Bmp  ? BmpEnd(spool, &end, failure)
              : format == Format::Tga  ? TgaEnd(spool, &end, failure)
              : format == Format::Webp ? WebpEnd(spool, &end, failure)
              : open                   ? true
                                       : PnmEnd(spool, pnmKind, &end, failure);
    bool plain = (pnm && pnmKind >= '1' && pnmKind <= '3') || open;
    if (ok && pnm && !plain && end > spoolLargest) {  // a raster beyond what a stream brings
        FailInput(failure, "its raster ends beyond the 2 GB q32pcx reads from a stream");
        ok = false;
    } else if (ok && plain && end > spoolLargest) {  // as far as the stream goes
        ok = spool.CopyUntil(spoolLargest + 1, failure);
        if (ok && spool.size() > spoolLargest) {
            FailInput(failure, "longer than the 2 GB q32pcx reads from a stream");
            ok = false;
        }
    } else if (ok && format != Format::Png) {
        ok = spool.CopyUntil(end < spoolLargest ? end : spoolLargest, failure);
    }
    ok = ok && spool.Finish(failure);
    if (!ok) {
        HostCloseFile(file);
        return false;
    }
    result->file = file;
    result->format = format;
    result->size = spool.size();
    result->cut = spool.GoesOn();
    return true;
}
