// The PNG writer's image data: the adaptive filter against the filters as PNG defines
// them, and the banded, threaded deflate against zlib's inflate and PNG's unfiltering,
// over many random images; the same bytes whatever the number of threads.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "tools/q32pcx/formats/png/png_data.h"
#include "tools/q32pcx/formats/png/png_deflate_estimate.h"
#include "tools/q32pcx/formats/png/png_deflate_whole.h"
#include "tools/q32pcx/formats/png/png_filter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- PNG's filters, byte by byte as defined --------------------------------------------

int Predict(int type, int a, int b, int c)
{
    // Works in int, so that the average of 200 and 100 is 150 and not half of a wrapped sum. In
    // type 4 a tie goes to a, then to b: for a = 10, b = 20, c = 12, p is 18, the distances are 8,
    // 2 and 6, and b is taken.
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

// The row under one filter: its type, then the filtered bytes.
Bytes FilterAs(int type, const Bytes &row, const Bytes *prior, int bpp)
{
    Bytes out{(uint8_t)type};
    for (size_t i = 0; i < row.size(); ++i) {
        int a, b, c;
        Neighbours(row, prior, i, bpp, &a, &b, &c);
        out.push_back((uint8_t)(row[i] - Predict(type, a, b, c)));
    }
    return out;
}

Bytes ReferenceFilter(const Bytes &row, const Bytes *prior, int bpp)
{
    Bytes best;
    long bestSum = -1;
    for (int type = 0; type <= 4; ++type) {
        Bytes out = FilterAs(type, row, prior, bpp);
        long sum = 0;
        for (size_t i = 1; i < out.size(); ++i)
            sum += std::abs((int)(int8_t)out[i]);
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
        // The output takes one byte more than the row, for the filter type in front.
        Bytes scratch(4 * bytes), out(bytes + 1);
        FilterPngRowAdaptive(row.data(), first ? nullptr : prior.data(), bytes, bpp,
                             scratch.data(), out.data());
        ASSERT_EQ(out, ReferenceFilter(row, first ? nullptr : &prior, bpp)) << "case " << n;
    }
}

// Long rows are chosen on a sample: whatever the choice, the bytes are that filter's
// (every tail length, one and three bytes a pixel), and a filter that wins everywhere is
// chosen; a first row is still measured whole.
TEST(PngFilter, ALongRowIsItsChosenFiltersBytesAndAClearWinnerIsChosen)
{
    std::mt19937 rng(13);
    unsigned chosenTypes = 0;
    for (int n = 0; n < 400; ++n) {
        int bpp = n % 2 ? 3 : 1;
        size_t bytes = (size_t)bpp * ((1024 + (size_t)(rng() % 48) * 3) / (size_t)bpp);
        Bytes prior = RandomRow(rng, bytes, 0);
        Bytes scratch(4 * bytes), out(bytes + 1);
        auto filter = [&](const Bytes &row, const Bytes *above) {
            FilterPngRowAdaptive(row.data(), above ? above->data() : nullptr, bytes, bpp,
                                 scratch.data(), out.data());
            return out;
        };
        Bytes row = RandomRow(rng, bytes, (int)(rng() % 3));
        Bytes above = n % 3 ? RandomRow(rng, bytes, (int)(rng() % 3)) : prior;
        Bytes chosen = filter(row, &above);
        ASSERT_LE(chosen[0], pngFilterPaeth) << "case " << n;
        ASSERT_EQ(chosen, FilterAs(chosen[0], row, &above, bpp)) << "case " << n;
        chosenTypes |= 1u << chosen[0];
        ASSERT_EQ(filter(row, nullptr), ReferenceFilter(row, nullptr, bpp)) << "case " << n;

        Bytes zeros(bytes, 0), flat(bytes);
        for (size_t i = 0; i < bytes; ++i)
            flat[i] = (uint8_t)(40 * (i % (size_t)bpp) + 7);
        EXPECT_EQ(filter(zeros, &prior)[0], pngFilterNone) << "case " << n;
        EXPECT_EQ(filter(flat, &prior)[0], pngFilterSub) << "case " << n;
        EXPECT_EQ(filter(prior, &prior)[0], pngFilterUp) << "case " << n;  // Paeth ties
    }
    EXPECT_EQ(chosenTypes, 0x1Fu) << "the rows chose every filter";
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
        // Writes count from 0, so the default of -1 refuses none. Just the one write is refused
        // and later ones would succeed, so ok stays false only if the encoder reports the failure
        // from AddRow or Finish.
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
    // One byte more than expected, so that a stream that is one byte too long still inflates and
    // shows up in the length check.
    Bytes filtered((rowBytes + 1) * height + 1);
    uLongf length = (uLongf)filtered.size();
    EXPECT_EQ(uncompress(filtered.data(), &length, stream.data(), (uLong)stream.size()), Z_OK);
    EXPECT_EQ(length, (rowBytes + 1) * height);
    std::vector<Bytes> rows;
    // Bounded by the length really inflated, so a short stream yields fewer rows instead of
    // made-up ones.
    for (size_t y = 0; y < height && (y + 1) * (rowBytes + 1) <= length; ++y) {
        const uint8_t *in = filtered.data() + y * (rowBytes + 1);
        EXPECT_LE(in[0], 4);
        Bytes row(rowBytes);
        for (size_t i = 0; i < rowBytes; ++i) {
            int a, b, c;
            // The row is restored from left to right, so the bytes to the left that the prediction
            // needs are already final, and rows.back() is the row above, also restored.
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
        // The index is the same n % 4 as for the filter, so the 150000-byte band, more than the
        // largest image of 120 rows of 1201 bytes, goes with the cases that have the filter off.
        settings.bandBytes = bands[n % 4];
        Bytes first;
        // Zero threads comes first: its bytes are decoded and checked, and the other counts need
        // only match them.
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
        // A new row comes at every third y and is repeated twice, which leaves long matches one
        // row apart.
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
        // The steps widen as they go, 0, 1, 2, 3, 5, 7, 10, 14, so the early writes are tried one
        // by one and the late ones sampled.
        for (long fail = 0; fail < writes; fail += 1 + fail / 3) {
            Encoded encoded = Encode(image, settings, fail);
            if (encoded.ok)  // past the last write
                break;
            EXPECT_FALSE(encoded.ok);
        }
    }
}

// An allocation callback for zlib; a null result tells it that there is no memory.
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
        // EXPECT_THROW sees only what is thrown in this thread, so a failure met on a worker
        // thread must be carried back to this one.
        EXPECT_THROW(Encode(image, settings), std::bad_alloc) << threads << " threads";
    }
}

// ---- the estimates and the whole-image deflate -------------------------------------------

// Data of a kind the estimates must tell apart.
Bytes Sample(std::mt19937 &rng, int kind, size_t bytes)
{
    Bytes data;
    while (data.size() < bytes) {
        switch (kind) {
        case 0:  // noise: no matches at all
            data.push_back((uint8_t)rng());
            break;
        case 1:  // a filtered photograph: small residuals around zero
            data.push_back((uint8_t)((int)(rng() % 17) - 8));
            break;
        case 2: {  // text: a few glyphs of 8 bytes, again and again
            static const uint8_t glyphs[5][8] = {{9, 200, 31, 7, 66, 140, 3, 250},
                                                 {120, 5, 77, 201, 18, 99, 43, 160},
                                                 {250, 14, 180, 60, 33, 8, 111, 72},
                                                 {1, 2, 230, 91, 170, 25, 205, 47},
                                                 {140, 150, 12, 88, 219, 64, 196, 30}};
            const uint8_t *glyph = glyphs[rng() % 5];
            data.insert(data.end(), glyph, glyph + 8);
            break;
        }
        default: {  // rows of noise, each one repeated two rows further down
            size_t row = 50;
            if (data.size() < 2 * row)
                data.push_back((uint8_t)rng());
            else
                data.push_back(data[data.size() - 2 * row]);
        }
        }
    }
    data.resize(bytes);
    return data;
}

TEST(PngDeflateEstimate, RunsSufficeOnlyWhereLongMatchesAreRare)
{
    std::mt19937 rng(21);
    struct Case {
        int kind;
        bool suffice;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    for (const Case &c : cases)
        for (size_t bytes : {(size_t)300, (size_t)40000, (size_t)600000}) {
            Bytes data = Sample(rng, c.kind, bytes + 32768);
            // Once with the 32 KB before the band, once as the image's first band.
            EXPECT_EQ(PngRunsSuffice(data.data() + 32768, bytes, 32768), c.suffice)
                << "kind " << c.kind << ", " << bytes << " bytes";
            EXPECT_EQ(PngRunsSuffice(data.data(), bytes, 0), c.suffice)
                << "kind " << c.kind << ", " << bytes << " bytes from the top";
        }
}

TEST(PngDeflateEstimate, MostlyRunsFromFourRepeatsInFive)
{
    struct Case {
        const char *pattern;  // repeated to 1000 bytes
        bool mostly;
    } cases[] = {{"a", true},           {"aaaaaaaaab", true},  // 8 repeats in 10
                 {"aaaaaaaabc", false},  // 7 in 10
                 {"abcde", false}};
    for (const Case &c : cases) {
        Bytes data;
        std::string pattern = c.pattern;
        while (data.size() < 1000)
            data.insert(data.end(), pattern.begin(), pattern.end());
        data.resize(1000);
        EXPECT_EQ(PngMostlyRuns(data.data(), data.size()), c.mostly) << c.pattern;
    }
}

// zlib's raw deflate of data at level with strategy, whole.
size_t ZlibSize(const Bytes &data, int level, int strategy)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    Bytes out(deflateBound(&stream, (uLong)data.size()));
    stream.next_in = (Bytef *)data.data();
    stream.avail_in = (uInt)data.size();
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    size_t size = stream.total_out;
    deflateEnd(&stream);
    return size;
}

TEST(PngData, AnImageOfOneBandIsNoLargerThanZlibsBetterStrategy)
{
    // What the default level gave before libdeflate: the smaller of Z_RLE and the usual
    // strategy, on the same filtered rows.
    std::mt19937 rng(13);
    for (int kind = 0; kind < 3; ++kind)
        for (bool filter : {true, false}) {
            Image image{960, 3, {}};
            for (int y = 0; y < 200; ++y)
                image.rows.push_back(y % 3 && y ? image.rows.back() : RandomRow(rng, 960, kind));
            PngDataSettings settings;
            settings.filter = filter;
            Encoded encoded = Encode(image, settings);
            ASSERT_TRUE(encoded.ok);
            ASSERT_EQ(Decode(encoded.bytes, 960, 3, 200), image.rows);
            Bytes filtered(961 * 200);
            uLongf length = (uLongf)filtered.size();
            ASSERT_EQ(uncompress(filtered.data(), &length, encoded.bytes.data(),
                                 (uLong)encoded.bytes.size()),
                      Z_OK);
            size_t zlib = std::min(ZlibSize(filtered, 6, Z_RLE),
                                   ZlibSize(filtered, 6, filter ? Z_FILTERED : Z_DEFAULT_STRATEGY));
            EXPECT_LE(encoded.bytes.size() - 6, zlib) << "kind " << kind << ", filter " << filter;
        }
}

void *RefuseBytes(size_t)
{
    return nullptr;
}

TEST(PngData, LibdeflateOutOfMemoryIsBadAlloc)
{
    std::mt19937 rng(6);
    Image image = RandomImage(rng, 300, 3, 20);  // one band
    ReleaseWholeDeflaters();
    libdeflate_set_memory_allocator(RefuseBytes, free);
    EXPECT_THROW(Encode(image, PngDataSettings{}), std::bad_alloc);
    libdeflate_set_memory_allocator(malloc, free);
    ReleaseWholeDeflaters();
    Encoded encoded = Encode(image, PngDataSettings{});
    ASSERT_TRUE(encoded.ok);
    EXPECT_EQ(Decode(encoded.bytes, 300, 3, 20), image.rows);
}

}  // namespace
