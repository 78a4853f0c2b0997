#include "tools/q32pcx/formats/read_ahead.h"

#include <cstring>
#include <new>

#include "tools/q32pcx/files/double_buffer.h"

namespace {

constexpr size_t batchBytes = 256 << 10;  // rows handed over at once
constexpr uint64_t worthBytes = 4 << 20;   // images below this: no thread

class RowsAhead : public RowReader {
public:
    explicit RowsAhead(std::unique_ptr<RowReader> inner)
        : inner_(std::move(inner)), rowBytes_(RowBytes(inner_->info())),
          batchRows_(rowBytes_ >= batchBytes ? 1 : batchBytes / rowBytes_),
          batches_(batchRows_ * rowBytes_, 2)
    {
        info_ = inner_->info();
    }

    bool ReadRow(uint8_t *row) override
    {
        if (!producer_.Start([this] { Run(); })) {  // no thread: the reader's rows as they come
            bool read = inner_->ReadRow(row);
            if (!read)
                failure_ = inner_->failure();
            return read;
        }
        while (taken_ == held_) {  // a batch may be empty: the read failed at its start
            if (batch_)
                batches_.Release();
            batch_ = batches_.Receive();
            if (!batch_) {
                // The thread has ended, and with it its use of the reader.
                failure_ = thrown_.message.empty() ? inner_->failure() : thrown_;
                if (failure_.message.empty())
                    FailInput(&failure_, "no more lines");
                return false;
            }
            held_ = batch_.size / rowBytes_;
            taken_ = 0;
        }
        memcpy(row, batch_.data + taken_ * rowBytes_, rowBytes_);
        ++taken_;
        return true;
    }

private:
    void Run()
    {
        int left = info_.height;
        bool failed = false;
        while (left > 0 && !failed) {
            DoubleBuffer::Span batch = batches_.Acquire();
            if (!batch)
                break;  // the caller wants no more
            size_t rows = 0;
            try {
                while (rows < batchRows_ && left > 0) {
                    if (!inner_->ReadRow(batch.data + rows * rowBytes_)) {
                        failed = true;
                        break;
                    }
                    ++rows;
                    --left;
                }
            } catch (const std::bad_alloc &) {
                FailInput(&thrown_, "out of memory");
                failed = true;
            }
            batches_.Publish(rows * rowBytes_);  // the rows before a failure too
        }
        batches_.Close(failed ? 1 : 0);
    }

    std::unique_ptr<RowReader> inner_;  // the thread's, until it closes batches_
    size_t rowBytes_;
    size_t batchRows_;
    DoubleBuffer batches_;
    DoubleBuffer::Span batch_;  // the batch in hand
    size_t held_ = 0, taken_ = 0;
    FileFailure thrown_;  // the thread's memory that ran out
    ProducerThread producer_{&batches_};
};

}  // namespace

bool WorthReadingAhead(const ImageInfo &info)
{
    return (uint64_t)RowBytes(info) * (uint64_t)info.height >= worthBytes;
}

std::unique_ptr<RowReader> ReadRowsAhead(std::unique_ptr<RowReader> reader)
{
    return std::make_unique<RowsAhead>(std::move(reader));
}
