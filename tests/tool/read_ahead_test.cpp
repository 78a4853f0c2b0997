// Rows read ahead on a thread: the reader's rows in order, its failure at the same row
// with its own text, and a caller that stops early neither waits forever nor has the
// whole file decoded behind it.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "tools/q32pcx/formats/read_ahead.h"

namespace {

uint8_t Sample(int y, size_t x)
{
    return (uint8_t)(y * 7 + x * 13 + (x >> 8));
}

// Grey rows whose bytes tell their number; fails (or runs out of memory) at row failAt.
class FakeReader : public RowReader {
public:
    FakeReader(int width, int height, int failAt, bool throws, std::atomic<int> *produced)
        : failAt_(failAt), throws_(throws), produced_(*produced)
    {
        info_.width = width;
        info_.height = height;
        info_.form = PixelForm::Gray8;
    }

    bool ReadRow(uint8_t *row) override
    {
        if (next_ == failAt_) {
            if (throws_)
                throw std::bad_alloc();
            return FailInput(&failure_, "damaged at line " + std::to_string(next_ + 1));
        }
        if (next_ >= info_.height)
            return FailInput(&failure_, "no more lines");
        for (size_t x = 0; x < (size_t)info_.width; ++x)
            row[x] = Sample(next_, x);
        ++next_;
        ++produced_;
        return true;
    }

private:
    int next_ = 0;
    int failAt_;
    bool throws_;
    std::atomic<int> &produced_;
};

TEST(ReadAhead, TheReadersRowsAndItsFailureAtTheSameRow)
{
    struct Case {
        int width, height, failAt;
        bool throws;
        const char *error;
    } cases[] = {
        {1000, 1, -1, false, nullptr},
        {1000, 262, -1, false, nullptr},  // one whole batch of 262 rows
        {1000, 263, -1, false, nullptr},
        {1000, 2000, -1, false, nullptr},
        {300000, 5, -1, false, nullptr},  // rows wider than a batch: one a batch
        {1000, 2000, 0, false, "damaged at line 1"},
        {1000, 2000, 262, false, "damaged at line 263"},  // a batch that starts with it
        {1000, 2000, 500, false, "damaged at line 501"},
        {300000, 5, 3, false, "damaged at line 4"},
        {1000, 2000, 300, true, "out of memory"},
    };
    for (const Case &c : cases) {
        std::atomic<int> produced{0};
        auto reader = ReadRowsAhead(std::make_unique<FakeReader>(c.width, c.height, c.failAt,
                                                                 c.throws, &produced));
        ASSERT_EQ(reader->info().height, c.height);
        std::vector<uint8_t> row((size_t)c.width);
        int good = c.failAt < 0 ? c.height : c.failAt;
        for (int y = 0; y < good; ++y) {
            ASSERT_TRUE(reader->ReadRow(row.data()))
                << c.width << "x" << c.height << " row " << y << ": " << reader->failure().message;
            for (size_t x = 0; x < row.size(); x += 97)
                ASSERT_EQ(row[x], Sample(y, x)) << "row " << y;
        }
        EXPECT_FALSE(reader->ReadRow(row.data()));
        EXPECT_EQ(reader->failure().message, c.error ? c.error : "no more lines") << c.width << "x" << c.height;
        EXPECT_FALSE(reader->ReadRow(row.data()));  // and stays ended
    }
}

TEST(ReadAhead, ACallerThatStopsEarlyEndsTheReadBehindIt)
{
    for (int read : {0, 1, 10, 600}) {
        std::atomic<int> produced{0};
        {
            auto reader = ReadRowsAhead(std::make_unique<FakeReader>(1000, 100000, -1, false, &produced));
            std::vector<uint8_t> row(1000);
            for (int y = 0; y < read; ++y)
                ASSERT_TRUE(reader->ReadRow(row.data()));
        }  // gone before the file's end
        // At most the batch in hand and the two buffers' worth ahead of it.
        EXPECT_LE(produced.load(), read + 3 * 262) << read << " rows read";
    }
}

TEST(ReadAhead, OnlyImagesOfSomeMegabytes)
{
    ImageInfo info;
    info.form = PixelForm::Rgb24;
    struct Case {
        int width, height;
        bool worth;
    } cases[] = {{320, 200, false}, {1000, 1000, false}, {1000, 1400, true}, {4000, 4000, true}};
    for (const Case &c : cases) {
        info.width = c.width;
        info.height = c.height;
        EXPECT_EQ(WorthReadingAhead(info), c.worth) << c.width << "x" << c.height;
    }
}

}  // namespace
