/*
 * Passes one or two fixed buffers between a producer and a consumer in strict rotation. Acquire
 * and Publish move produce_ on, Receive and Release move consume_, and a slot's published flag
 * says whose turn it is. One mutex guards this state, and one condition variable wakes both sides.
 */
#include "tools/q32pcx/files/double_buffer.h"

// Any count but 1 gives two slots. They are sized only here, so the pointers in handed-out Spans
// stay valid.
DoubleBuffer::DoubleBuffer(size_t bytes, int slots) : slots_(slots == 1 ? 1 : 2)
{
    for (Slot &slot : slots_)
        slot.bytes.resize(bytes);
}

DoubleBuffer::Span DoubleBuffer::Acquire()
{
    std::unique_lock<std::mutex> hold(lock_);
    if (producing_)  // the producer has one out already: a second would break the order
        return {};
    // A published slot stays the consumer's until it releases it.
    Slot &slot = slots_[produce_];
    changed_.wait(hold, [&] { return closed_ || !slot.published; });
    if (closed_)
        return {};
    producing_ = true;
    return {slot.bytes.data(), slot.bytes.size()};
}

void DoubleBuffer::Publish(size_t bytes)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!producing_)
            return;
        Slot &slot = slots_[produce_];
        // Clamped to the capacity: 5000 published into a 4096-byte slot counts as 4096.
        slot.filled = bytes < slot.bytes.size() ? bytes : slot.bytes.size();
        slot.published = true;
        producing_ = false;
        produce_ = (produce_ + 1) % slots_.size();
    }
    changed_.notify_all();
}

DoubleBuffer::Span DoubleBuffer::Receive()
{
    std::unique_lock<std::mutex> hold(lock_);
    if (consuming_)
        return {};
    Slot &slot = slots_[consume_];
    changed_.wait(hold, [&] { return closed_ || slot.published; });
    // Tests published, not closed_, so that slots published before Close are still delivered.
    if (!slot.published)
        return {};
    consuming_ = true;
    return {slot.bytes.data(), slot.filled};
}

void DoubleBuffer::Release()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!consuming_)
            return;
        slots_[consume_].published = false;
        consuming_ = false;
        consume_ = (consume_ + 1) % slots_.size();
    }
    changed_.notify_all();
}

void DoubleBuffer::Close(int status)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        closed_ = true;
        // A later Close, such as the destructor's with 0, cannot overwrite the first error.
        if (status_ == 0)
            status_ = status;
    }
    changed_.notify_all();
}

int DoubleBuffer::status()
{
    std::lock_guard<std::mutex> hold(lock_);
    return status_;
}

ProducerThread::~ProducerThread()
{
    // Must precede join: a producer waiting in Acquire wakes only when a slot is released or the
    // exchange closes.
    exchange_->Close();
    if (thread_.joinable())
        thread_.join();
}
