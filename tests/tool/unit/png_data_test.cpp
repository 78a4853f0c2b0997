// The PNG writer's image data: the adaptive filter against the filters as PNG defines
// them, and the banded, threaded deflate against zlib's inflate and PNG's unfiltering,
// over many random images; the same bytes whatever the number of threads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "tools/q32pcx/formats/png/png_data.h"
#include "tools/q32pcx/formats/png/png_filter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- PNG's filters, byte by byte as defined --------------------------------------------

int Predict(int type, int a, int b, int c)
{
    switch (type) {
    case 1:
        return a;
    case 2:
        return b;
    case 3:
        return (a + b) / 2;
    case 4: {
        int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    default:
        return 0;
    }
}

// a: the byte a pixel to the left, b: above, c: above and to the left (0 outside).
void Neighbours(const Bytes &row, const Bytes *prior, size_t i, int bpp, int *a, int *b, int *c)
{
    *a = i >= (size_t)bpp ? row[i - bpp] : 0;
    *b = prior ? (*prior)[i] : 0;
    *c = prior && i >= (size_t)bpp ? (*prior)[i - bpp] : 0;
}

Bytes ReferenceFilter(const Bytes &row, const Bytes *prior, int bpp)
{
    Bytes best;
    long bestSum = -1;
    for (int type = 0; type <= 4; ++type) {
        Bytes out{(uint8_t)type};
        long sum = 0;
        for (size_t i = 0; i < row.size(); ++i) {
            int a, b, c;
            Neighbours(row, prior, i, bpp, &a, &b, &c);
            auto v = (uint8_t)(row[i] - Predict(type, a, b, c));
            out.push_back(v);
            sum += std::abs((int)(int8_t)v);
        }
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = out;
        }
    }
    return best;
}

// Rows of a kind that each filter wins sometimes: noise, smooth ramps, flat stretches.
Bytes RandomRow(std::mt19937 &rng, size_t bytes, int kind)
{
    Bytes row(bytes);
    int value = rng() & 255, step = (int)(rng() % 5) - 2;
    for (size_t i = 0; i < bytes; ++i) {
        if (kind == 0)
            row[i] = (uint8_t)rng();
        else if (kind == 1)
            row[i] = (uint8_t)(value += step + (rng() % 3 == 0 ? (int)(rng() % 3) - 1 : 0));
        else
            row[i] = rng() % 50 == 0 ? (uint8_t)(value = rng() & 255) : (uint8_t)value;
    }
    return row;
}

TEST(PngFilter, AdaptiveChoiceIsTheSmallestSumOfThePngFilters)
{
    std::mt19937 rng(11);
    for (int n = 0; n < 3000; ++n) {
        int bpp = n % 2 ? 3 : 1;
        size_t bytes = (size_t)bpp * (1 + rng() % 70);
        Bytes row = RandomRow(rng, bytes, (int)(rng() % 3));
        Bytes prior = RandomRow(rng, bytes, (int)(rng() % 3));
        bool first = n % 5 == 0;
        Bytes scratch(4 * bytes), out(bytes + 1);
        FilterPngRowAdaptive(row.data(), first ? nullptr : prior.data(), bytes, bpp,
                             scratch.data(), out.data());
        ASSERT_EQ(out, ReferenceFilter(row, first ? nullptr : &prior, bpp)) << "case " << n;
    }
}

// ---- the data stream --------------------------------------------------------------------

struct Image {
    size_t rowBytes;
    int bpp;
    std::vector<Bytes> rows;
};

Image RandomImage(std::mt19937 &rng, size_t rowBytes, int bpp, int height)
{
    Image image{rowBytes, bpp, {}};
    int kind = (int)(rng() % 4);  // 3: a mixture, row by row
    for (int y = 0; y < height; ++y) {
        if (y && rng() % 4 == 0)  // repeated rows: matches at a row's distance
            image.rows.push_back(image.rows.back());
        else
            image.rows.push_back(RandomRow(rng, rowBytes, kind == 3 ? (int)(rng() % 3) : kind));
    }
    return image;
}

struct Encoded {
    Bytes bytes;
    bool ok = false;
};

Encoded Encode(const Image &image, PngDataSettings settings, long failAtWrite = -1)
{
    Encoded result;
    long writes = 0;
    PngDataEncoder encoder(image.rowBytes, settings, [&](const uint8_t *data, size_t length) {
        if (writes++ == failAtWrite)
            return false;
        result.bytes.insert(result.bytes.end(), data, data + length);
        return true;
    });
    for (const Bytes &row : image.rows)
        if (!encoder.AddRow(row.data()))
            return result;
    result.ok = encoder.Finish();
    return result;
}

// Inflates the zlib stream (checking its header and checksum) and undoes the filters.
std::vector<Bytes> Decode(const Bytes &stream, size_t rowBytes, int bpp, size_t height)
{
    EXPECT_GE(stream.size(), 6u);
    EXPECT_EQ((stream[0] * 256 + stream[1]) % 31, 0);
    EXPECT_EQ(stream[0], 0x78);
    Bytes filtered((rowBytes + 1) * height + 1);
    uLongf length = (uLongf)filtered.size();
    EXPECT_EQ(uncompress(filtered.data(), &length, stream.data(), (uLong)stream.size()), Z_OK);
    EXPECT_EQ(length, (rowBytes + 1) * height);
    std::vector<Bytes> rows;
    for (size_t y = 0; y < height && (y + 1) * (rowBytes + 1) <= length; ++y) {
        const uint8_t *in = filtered.data() + y * (rowBytes + 1);
        EXPECT_LE(in[0], 4);
        Bytes row(rowBytes);
        for (size_t i = 0; i < rowBytes; ++i) {
            int a, b, c;
            Neighbours(row, y ? &rows.back() : nullptr, i, bpp, &a, &b, &c);
            row[i] = (uint8_t)(in[1 + i] + Predict(in[0], a, b, c));
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(PngData, DecodesToTheRowsAndIsTheSameOnAnyNumberOfThreads)
{
    std::mt19937 rng(5);
    for (int n = 0; n < 120; ++n) {
        int bpp = n % 3 == 2 ? 1 : 3;
        size_t rowBytes = (size_t)bpp * (1 + rng() % 400);
        int height = 1 + (int)(rng() % 120);
        Image image = RandomImage(rng, rowBytes, bpp, height);
        PngDataSettings settings;
        settings.level = (int)(rng() % 10);
        settings.filter = n % 4 != 3;
        settings.bpp = bpp;
        // Bands from one row to the whole image, so that dictionaries and their context
        // rows, and both trials (whole band, slices), come round.
        size_t bands[] = {1, 3000, 20000, 150000};
        settings.bandBytes = bands[n % 4];
        Bytes first;
        for (int threads : {0, 1, 3}) {
            settings.threads = threads;
            Encoded encoded = Encode(image, settings);
            ASSERT_TRUE(encoded.ok);
            if (threads == 0) {
                first = encoded.bytes;
                ASSERT_EQ(Decode(encoded.bytes, rowBytes, bpp, image.rows.size()), image.rows)
                    << "case " << n;
            } else {
                ASSERT_EQ(encoded.bytes, first) << "case " << n << ", threads " << threads;
            }
        }
    }
}

TEST(PngData, LargeBandsOfPhotoAndDrawingRowsDecodeExactly)
{
    // Past four trial slices a band is judged by two slices from within it.
    std::mt19937 rng(9);
    for (int kind = 0; kind < 3; ++kind) {
        Image image{3000, 3, {}};
        for (int y = 0; y < 700; ++y)
            image.rows.push_back(y % 3 && y ? image.rows.back() : RandomRow(rng, 3000, kind));
        PngDataSettings settings;
        settings.threads = 4;
        Encoded encoded = Encode(image, settings);
        ASSERT_TRUE(encoded.ok);
        EXPECT_EQ(Decode(encoded.bytes, 3000, 3, 700), image.rows) << "kind " << kind;
        settings.threads = 0;
        EXPECT_EQ(Encode(image, settings).bytes, encoded.bytes);
    }
}

TEST(PngData, AFailedWriteEndsTheEncodingAtEveryPoint)
{
    std::mt19937 rng(3);
    Image image = RandomImage(rng, 300, 3, 200);
    PngDataSettings settings;
    settings.bandBytes = 4000;
    for (int threads : {0, 3}) {
        settings.threads = threads;
        long writes = (long)Encode(image, settings).bytes.size();  // more than the calls
        for (long fail = 0; fail < writes; fail += 1 + fail / 3) {
            Encoded encoded = Encode(image, settings, fail);
            if (encoded.ok)  // past the last write
                break;
            EXPECT_FALSE(encoded.ok);
        }
    }
}

void *Refuse(void *, unsigned, unsigned)
{
    return nullptr;
}

void Release(void *, void *block)
{
    free(block);
}

TEST(PngData, ZlibOutOfMemoryIsBadAlloc)
{
    std::mt19937 rng(4);
    Image image = RandomImage(rng, 300, 3, 200);
    PngDataSettings settings;
    settings.bandBytes = 4000;
    settings.allocate = Refuse;
    settings.release = Release;
    for (int threads : {0, 3}) {
        settings.threads = threads;
        EXPECT_THROW(Encode(image, settings), std::bad_alloc) << threads << " threads";
    }
}

}  // namespace
