// The background-I/O hand-off: order and content across threads, strict turns with one
// buffer, and both ways of ending. Run natively and under ThreadSanitizer (make tsan),
// where a buffer touched by both sides at once, or a status read without the hand-off's
// ordering, is a report.
#include "tools/q32pcx/files/double_buffer.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

constexpr size_t bufferBytes = 1000;

// The byte at position i of the stream the producer sends.
uint8_t StreamByte(uint64_t i) { return (uint8_t)(i * 2654435761u >> 13); }

// Chunk sizes that cross the buffers' size in every way: 1, full, in between.
size_t ChunkBytes(int n) { return n % 7 == 0 ? bufferBytes : 1 + (size_t)(n * 37) % bufferBytes; }

TEST(DoubleBuffer, EveryByteArrivesInOrderWithOneOrTwoBuffers)
{
    for (int slots : {1, 2}) {
        SCOPED_TRACE(slots);
        DoubleBuffer buffers(bufferBytes, slots);
        constexpr int chunks = 500;
        std::thread producer([&] {
            uint64_t sent = 0;
            for (int n = 0; n < chunks; ++n) {
                DoubleBuffer::Span span = buffers.Acquire();
                ASSERT_TRUE(span);
                ASSERT_EQ(span.size, bufferBytes);
                size_t bytes = ChunkBytes(n);
                for (size_t i = 0; i < bytes; ++i)
                    span.data[i] = StreamByte(sent + i);
                sent += bytes;
                buffers.Publish(bytes);
            }
            buffers.Close();
        });
        uint64_t received = 0;
        int count = 0;
        while (DoubleBuffer::Span span = buffers.Receive()) {
            ASSERT_EQ(span.size, ChunkBytes(count));
            for (size_t i = 0; i < span.size; ++i)
                ASSERT_EQ(span.data[i], StreamByte(received + i)) << "chunk " << count;
            received += span.size;
            ++count;
            buffers.Release();
        }
        producer.join();
        EXPECT_EQ(count, chunks);
        EXPECT_EQ(buffers.status(), 0);
    }
}

TEST(DoubleBuffer, OneBufferMakesTheSidesTakeStrictTurns)
{
    // Each side works on plain shared state while it holds the buffer; with one
    // buffer that is never at the same time (ThreadSanitizer would see a race, the
    // count a second side inside).
    DoubleBuffer turns(16, 1);
    std::atomic<int> inside{0};
    int shared = 0;  // no lock of its own: the turns order every access
    constexpr int rounds = 2000;
    auto work = [&](int *seen) {
        EXPECT_EQ(inside.fetch_add(1), 0);
        *seen = shared;
        ++shared;
        inside.fetch_sub(1);
    };
    std::thread producer([&] {
        for (int n = 0; n < rounds; ++n) {
            DoubleBuffer::Span span = turns.Acquire();
            ASSERT_TRUE(span);
            int seen;
            work(&seen);
            span.data[0] = (uint8_t)n;
            turns.Publish(1);
        }
        turns.Close();
    });
    int taken = 0;
    while (DoubleBuffer::Span span = turns.Receive()) {
        int seen;
        work(&seen);
        EXPECT_EQ(span.data[0], (uint8_t)taken);
        EXPECT_EQ(seen, 2 * taken + 1);  // the producer's turn came right before
        ++taken;
        turns.Release();
    }
    producer.join();
    EXPECT_EQ(taken, rounds);
    EXPECT_EQ(shared, 2 * rounds);
}

TEST(DoubleBuffer, TwoBuffersLetBothSidesHoldOneAtOnce)
{
    DoubleBuffer buffers(8);
    DoubleBuffer::Span first = buffers.Acquire();
    ASSERT_TRUE(first);
    buffers.Publish(3);
    DoubleBuffer::Span received = buffers.Receive();
    ASSERT_TRUE(received);
    EXPECT_EQ(received.data, first.data);
    EXPECT_EQ(received.size, 3u);
    DoubleBuffer::Span second = buffers.Acquire();  // the other one, without waiting
    ASSERT_TRUE(second);
    EXPECT_NE(second.data, received.data);
}

TEST(DoubleBuffer, TheConsumerClosingWakesAWaitingProducerWithItsStatus)
{
    DoubleBuffer buffers(8);
    std::atomic<bool> ended{false};
    int status = -1;
    std::thread producer([&] {
        // Fills both buffers, then waits for one that never comes back.
        while (DoubleBuffer::Span span = buffers.Acquire())
            buffers.Publish(span.size);
        status = buffers.status();
        ended = true;
    });
    DoubleBuffer::Span span = buffers.Receive();
    ASSERT_TRUE(span);
    buffers.Close(28);  // say, ENOSPC from a write
    producer.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(status, 28);
    EXPECT_FALSE(buffers.Acquire());
}

TEST(DoubleBuffer, TheProducerClosingLetsTheConsumerTakeWhatWasPublished)
{
    for (int slots : {1, 2}) {
        SCOPED_TRACE(slots);
        DoubleBuffer buffers(8, slots);
        std::thread producer([&] {
            for (uint8_t n = 1; n <= 3; ++n) {
                DoubleBuffer::Span span = buffers.Acquire();
                ASSERT_TRUE(span);
                span.data[0] = n;
                buffers.Publish(n);
            }
            buffers.Close();
        });
        std::vector<int> got;
        while (DoubleBuffer::Span span = buffers.Receive()) {
            got.push_back(span.data[0]);
            EXPECT_EQ(span.size, (size_t)span.data[0]);
            buffers.Release();
        }
        producer.join();
        EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
        EXPECT_FALSE(buffers.Receive());
        EXPECT_EQ(buffers.status(), 0);
    }
}

TEST(DoubleBuffer, FirstNonZeroStatusIsKept)
{
    struct Case {
        std::vector<int> closes;
        int status;
    };
    const Case cases[] = {{{}, 0}, {{0}, 0}, {{3, 7}, 3}, {{0, 4}, 4}, {{5, 0}, 5}};
    for (const Case &c : cases) {
        DoubleBuffer buffers(4);
        for (int status : c.closes)
            buffers.Close(status);
        EXPECT_EQ(buffers.status(), c.status);
    }
}

TEST(DoubleBuffer, CallsOutOfTurnGiveNothingAndChangeNothing)
{
    DoubleBuffer buffers(4);
    buffers.Publish(4);  // nothing acquired
    buffers.Release();   // nothing received
    DoubleBuffer::Span span = buffers.Acquire();
    ASSERT_TRUE(span);
    EXPECT_FALSE(buffers.Acquire());  // one out already
    span.data[0] = 42;
    buffers.Publish(9);  // more than the buffer holds: its size
    DoubleBuffer::Span received = buffers.Receive();
    ASSERT_TRUE(received);
    EXPECT_EQ(received.size, 4u);
    EXPECT_EQ(received.data[0], 42);
    EXPECT_FALSE(buffers.Receive());  // one out already
}

}  // namespace
