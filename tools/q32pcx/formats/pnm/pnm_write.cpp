// Netpbm files written: P4, P5 and P6, one row at a time, from a thread of their own; P5
// and P6 of 16-bit rows (Gray16, Rgb48) with maxval 65535, the samples as they come.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/q32pcx/files/double_buffer.h"
#include "tools/q32pcx/image/image_io.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

// Pixels expanded to their colours at a time before they are written (three bytes each).
constexpr size_t expandSlice = 64 * 1024;

// A file written from a thread of its own, a buffer at a time: while the writer copies one
// buffer into the system's cache (as long, for a large raster in tmpfs, as converting it),
// the conversion fills the other. A failed write is reported by the next Put or by Close.
// A small file is written at Close, in one piece and without a thread.
class BackgroundOutput {
public:
    // bytes: the size of the whole file. One that fits in a buffer is written at Close,
    // without a thread.
    BackgroundOutput(FILE *file, uint64_t bytes)
        : buffers_(bytes < imageFileBufferBytes ? (size_t)bytes + 1 : imageFileBufferBytes),
          file_(file)
    {
        setvbuf(file_, nullptr, _IONBF, 0);
        current_ = buffers_.Acquire();  // no writer yet: there is a free buffer
    }

    ~BackgroundOutput()
    {
        if (thread_.joinable()) {
            buffers_.Close();
            thread_.join();
        }
        if (file_)
            fclose(file_);
    }

    bool Put(const void *data, size_t bytes)
    {
        const uint8_t *from = (const uint8_t *)data;
        while (bytes > 0) {
            if (!current_)
                return false;
            size_t room = current_.size - filled_;
            size_t take = bytes < room ? bytes : room;
            memcpy(current_.data + filled_, from, take);
            filled_ += take;
            from += take;
            bytes -= take;
            if (filled_ == current_.size && !HandOver())
                return false;
        }
        return true;
    }

    // Writes what is left and closes the file; false (errorCode() set) if any write failed.
    bool Close()
    {
        if (!thread_.joinable()) {
            if (current_ && !WriteOut(current_.data, filled_))
                errorCode_ = LastSystemErrorCode();
        } else {
            if (current_)
                buffers_.Publish(filled_);
            buffers_.Close();
            thread_.join();
            if (errorCode_ == 0)
                errorCode_ = buffers_.status();
        }
        FILE *file = file_;
        file_ = nullptr;
        ForgetSystemError();
        if (fclose(file) != 0 && errorCode_ == 0)
            errorCode_ = LastWriteErrorCode();
        return errorCode_ == 0;
    }

    int errorCode() const { return errorCode_; }

    // From here, every byte after the first `verbatim` is a pixel of one byte that goes
    // out as the three of colours[byte] (the fourth byte of an entry is not written):
    // the look-up runs on the writing thread, beside the conversion. Before the first Put.
    void ExpandPixels(const uint32_t *colours, size_t verbatim)
    {
        colours_ = colours;
        verbatim_ = verbatim;
        size_t slice = current_.size < expandSlice ? current_.size : expandSlice;
        expanded_.resize(3 * slice + 1);  // one byte of room for a 4-byte store
    }

private:
    // One buffer out, expanded when asked; on the writing thread (or in Close without one).
    // False with the reason left for LastSystemErrorCode.
    bool WriteOut(const uint8_t *data, size_t size)
    {
        if (!colours_)
            return WriteAll(data, size, file_);
        // A slice at a time, so that the system copies out of the cache what the look-up
        // has just written there.
        for (size_t done = 0; done < size;) {
            size_t slice = size - done < expandSlice ? size - done : expandSlice;
            if (!WriteAll(expanded_.data(), Expand(data + done, slice), file_))
                return false;
            done += slice;
        }
        return true;
    }

    // The colours of size bytes into expanded_ (the header's bytes as they are); its length.
    size_t Expand(const uint8_t *data, size_t size)
    {
        size_t keep = size < verbatim_ ? size : verbatim_;
        verbatim_ -= keep;
        uint8_t *out = expanded_.data();
        memcpy(out, data, keep);
        out += keep;
        size_t i = keep;
        for (; i + 4 <= size; i += 4, out += 12) {  // four pixels a turn, read at once
            uint32_t four;
            memcpy(&four, data + i, 4);
            memcpy(out, &colours_[four & 255], 4);
            memcpy(out + 3, &colours_[(four >> 8) & 255], 4);
            memcpy(out + 6, &colours_[(four >> 16) & 255], 4);
            memcpy(out + 9, &colours_[four >> 24], 4);
        }
        for (; i < size; ++i, out += 3)
            memcpy(out, &colours_[data[i]], 4);
        return (size_t)(out - expanded_.data());
    }

    // Gives the filled buffer to the writer and goes on with the other one.
    bool HandOver()
    {
        if (!thread_.joinable())
            thread_ = std::thread([this] { Run(); });
        buffers_.Publish(filled_);
        filled_ = 0;
        current_ = buffers_.Acquire();
        if (!current_)
            errorCode_ = buffers_.status();
        return errorCode_ == 0;
    }

    void Run()
    {
        while (DoubleBuffer::Span span = buffers_.Receive()) {
            bool ok = WriteOut(span.data, span.size);
            int why = ok ? 0 : LastSystemErrorCode();  // this thread's, kept for the other
            buffers_.Release();
            if (!ok) {
                buffers_.Close(why);
                return;
            }
        }
    }

    DoubleBuffer buffers_;
    FILE *file_;
    DoubleBuffer::Span current_;  // the buffer being filled, the producer's
    size_t filled_ = 0;
    int errorCode_ = 0;  // LastSystemErrorCode of the first failed write
    const uint32_t *colours_ = nullptr;
    size_t verbatim_ = 0;            // the writing side's, once ExpandPixels has set it
    std::vector<uint8_t> expanded_;  // the writing side's
    std::thread thread_;
};

class PnmWriter : public RowWriter {
public:
    void Create(FILE *file, PnmKind kind, const ImageInfo &info);
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    bool Failed(const char *what, const std::string &reason);

    std::unique_ptr<BackgroundOutput> output_;
    PnmKind kind_ = PnmKind::Ppm;
    int width_ = 0;
    size_t rowBytes_ = 0;
    std::vector<uint8_t> bits_;
    uint32_t colours_[256];  // an indexed or grey image's colours, for a PPM
};

bool PnmWriter::Failed(const char *what, const std::string &reason)
{
    return FailOutput(&failure_, what + reason);
}

// Takes over file: it is closed on every path, an allocation failure included.
void PnmWriter::Create(FILE *file, PnmKind kind, const ImageInfo &info)
{
    kind_ = kind;
    width_ = info.width;
    PixelForm form = kind == PnmKind::Ppm   ? PixelForm::Rgb24
                     : kind == PnmKind::Pgm ? PixelForm::Gray8
                                            : PixelForm::Bilevel;
    bool wide = kind != PnmKind::Pbm && IsWideForm(info.form);
    if (wide)
        form = WideFormOf(form);
    // A PPM of indexed or grey rows takes them as they are, a byte a pixel: the writing
    // thread looks their colours up, beside the conversion.
    bool expand = kind == PnmKind::Ppm &&
                  (info.form == PixelForm::Indexed8 || info.form == PixelForm::Gray8);
    rowBytes_ = expand ? (size_t)info.width : RowBytes(form, info.width);
    for (int v = 0; expand && v < 256; ++v) {
        colours_[v] = 0;
        if (info.form == PixelForm::Gray8)
            memset(&colours_[v], v, 3);
        else
            memcpy(&colours_[v], info.palette + 3 * v, 3);
    }
    const char *magic = kind == PnmKind::Ppm ? "P6" : kind == PnmKind::Pgm ? "P5" : "P4";
    char header[64];
    int length;
    if (kind == PnmKind::Pbm)
        length = snprintf(header, sizeof header, "%s\n%d %d\n", magic, info.width, info.height);
    else
        length = snprintf(header, sizeof header, "%s\n%d %d\n%d\n", magic, info.width,
                          info.height, wide ? 65535 : 255);
    uint64_t fileBytes = 0;
    if (!CheckedMultiply(rowBytes_, (uint64_t)info.height, &fileBytes))
        fileBytes = UINT64_MAX - 64;
    try {
        if (kind == PnmKind::Pbm)
            bits_.resize(rowBytes_);
        output_ = std::make_unique<BackgroundOutput>(file, 64 + fileBytes);
        if (expand)
            output_->ExpandPixels(colours_, (size_t)length);
    } catch (const std::bad_alloc &) {
        if (!output_)
            fclose(file);  // else the output closes it
        throw;
    }
    output_->Put(header, (size_t)length);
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
    try {
        if (!output_->Put(out, rowBytes_))
            return FailWrite(&failure_, output_->errorCode());
    } catch (const std::system_error &failure) {
        return Failed("cannot start the thread that writes the file: ",
                      strerror(failure.code().value()));
    }
    return true;
}

bool PnmWriter::Finish()
{
    bool ok = output_->Close();
    if (!ok && failure_.message.empty())
        FailWrite(&failure_, output_->errorCode());
    output_.reset();
    return ok;
}

}  // namespace

std::unique_ptr<RowWriter> CreatePnmWriter(FILE *file, PnmKind kind, const ImageInfo &info,
                                           FileFailure *failure)
{
    try {
        std::unique_ptr<PnmWriter> writer;
        try {
            writer = std::make_unique<PnmWriter>();
        } catch (const std::bad_alloc &) {
            fclose(file);
            throw;
        }
        writer->Create(file, kind, info);
        return writer;
    } catch (const std::bad_alloc &) {
        FailOutput(failure, "out of memory for the output's buffers");
        return nullptr;
    }
}
