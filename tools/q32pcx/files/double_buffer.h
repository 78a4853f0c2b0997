// Background I/O: buffers handed between a producer thread and a consumer thread.
//
// Each buffer belongs to exactly one side at a time. The producer acquires an empty
// one, fills it and publishes it; the consumer receives it, uses it and releases it.
// Ownership changes only inside these calls, under one lock, so a side touches a
// buffer's bytes only while it owns it and needs no lock of its own for them.
//
// With two buffers both sides work at once (a read-ahead, a write-behind). With one
// they take strict turns: the side that owns the buffer is the only one running, which
// is what two callers of one non-reentrant library need.
//
// Either side ends the exchange with Close: the producer when it has no more (the
// consumer still receives what was published before), the consumer when it wants no
// more or failed (the producer's next Acquire returns nothing). The first non-zero
// status given to Close is kept for the other side to read.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class DoubleBuffer {
public:
    // A buffer handed out: its bytes, and how many of them count (for Acquire, its
    // capacity; for Receive, what the producer published). data is null when the
    // exchange is over.
    struct Span {
        uint8_t *data = nullptr;
        size_t size = 0;
        explicit operator bool() const { return data != nullptr; }
    };

    // slots: 1 or 2 buffers of `bytes` each.
    DoubleBuffer(size_t bytes, int slots = 2);
    DoubleBuffer(const DoubleBuffer &) = delete;
    DoubleBuffer &operator=(const DoubleBuffer &) = delete;

    // Producer: waits for an empty buffer; an empty Span once the exchange is closed.
    Span Acquire();
    // Producer: hands the acquired buffer, its first `bytes` filled, to the consumer.
    void Publish(size_t bytes);

    // Consumer: waits for the next published buffer, in order; an empty Span once the
    // exchange is closed and every published buffer has been received.
    Span Receive();
    // Consumer: gives the received buffer back to the producer.
    void Release();

    // Either side: no more from this side; wakes the other. status 0 is a normal end.
    void Close(int status = 0);
    // The first non-zero status given to Close, else 0.
    int status();

private:
    enum class Owner { Producer, Consumer };
    struct Slot {
        std::vector<uint8_t> bytes;
        size_t filled = 0;
        bool published = false;  // from Publish until Release: the consumer's
    };

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    // The slots are used in turn: the producer's next is slots_[produce_], the
    // consumer's slots_[consume_]. A side's slot is its own from the moment its call
    // returns it until the matching Publish or Release.
    size_t produce_ = 0, consume_ = 0;
    bool producing_ = false, consuming_ = false;  // a slot is out with that side
    bool closed_ = false;
    int status_ = 0;
};

// The producer of an exchange on a thread of its own, started at the first Start and
// ended with its owner: the exchange is closed, so that a producer waiting on it ends,
// and the thread joined. Declared after what the thread uses, so that it goes first.
class ProducerThread {
public:
    explicit ProducerThread(DoubleBuffer *exchange) : exchange_(exchange) {}
    ProducerThread(const ProducerThread &) = delete;
    ProducerThread &operator=(const ProducerThread &) = delete;
    ~ProducerThread();

    // Runs body on the thread the first time; whether the thread runs (false when the
    // system gave none, then and at every later call).
    template <class Body>
    bool Start(Body &&body)
    {
        if (!started_) {
            started_ = true;
            try {
                thread_ = std::thread(std::forward<Body>(body));
                running_ = true;
            } catch (const std::system_error &) {
            }
        }
        return running_;
    }

private:
    DoubleBuffer *exchange_;
    std::thread thread_;
    bool started_ = false, running_ = false;
};
