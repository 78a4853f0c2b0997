// The fast forms of the decoder, the 24-bit interleave and the encoder against straightforward
// routines written from the format alone, over many random cases: every byte the same, and
// nothing written outside what each call owns. Both instruction-set forms run where the
// processor has them (the windows lane is 32-bit x86, the native one x86-64).
#include <gtest/gtest.h>

#include <random>

#include "pcx/read/read.h"
#include "pcx/write/write.h"
#include "read_test_support.h"

using namespace readtest;

namespace {

constexpr BYTE sentinel = 0xEE;

// Bytes with runs of every length the fast paths treat apart (one, short, 16 and 17 around
// the blocks, 63 and 64 around the token limit, long) and values below and above 0xC0.
Bytes RandomRuns(std::mt19937 &rng, size_t length)
{
    static const size_t runLengths[] = {1, 1, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33,
                                        62, 63, 64, 65, 126, 127, 128, 200};
    Bytes out;
    while (out.size() < length) {
        const size_t n = runLengths[rng() % (sizeof runLengths / sizeof runLengths[0])];
        const BYTE v = rng() % 4 == 0 ? (BYTE)(0xC0 | rng() % 64) : (BYTE)rng();
        out.insert(out.end(), n, v);
    }
    out.resize(length);
    return out;
}

// ---- the encoder ----------------------------------------------------------------------

using Encoder = INT (*)(BYTE *, const BYTE *, INT);

Bytes Encode(Encoder encode, const Bytes &line)
{
    Bytes out(2 * line.size() + 32, sentinel);
    const INT written = encode(out.data(), line.data(), (INT)line.size());
    for (size_t i = (size_t)written; i < out.size(); ++i)
        EXPECT_EQ(out[i], sentinel) << "a byte stored behind the tokens, at " << i;
    out.resize((size_t)written);
    return out;
}

TEST(FastPaths, EveryEncoderWritesThePlainTokens)
{
    struct Form {
        const char *name;
        Encoder encode;
    };
    std::vector<Form> forms = {{"eight bytes at a time", EncodeRleLine},
                               {"chosen for 8-bit planes", EncodeRleLineBytes}};
    if (Sse2Available())
        forms.push_back({"SSE2", EncodeRleLineSse2});
    std::mt19937 rng(17);
    for (int n = 0; n < 6000; ++n) {
        const size_t length = n % 100 == 0 ? 8000 : rng() % 300;
        const Bytes line = RandomRuns(rng, length);
        const Bytes expected = Rle(line);
        for (const Form &form : forms) {
            SCOPED_TRACE(form.name);
            ASSERT_EQ(Hex(Encode(form.encode, line)), Hex(expected))
                << form.name << ", case " << n << ", length " << length;
        }
    }
}

// ---- the interleave -------------------------------------------------------------------

TEST(FastPaths, BothInterleavesGiveThePlainPixels)
{
    std::mt19937 rng(18);
    for (int n = 0; n < 3000; ++n) {
        const DWORD evenWidth = n % 50 == 0 ? 8000 : (DWORD)(rng() % 200) / 2 * 2;
        const WORD bytesPerLine = (WORD)(evenWidth + (rng() % 3) * 2);
        const Bytes planes = RandomRuns(rng, 3 * (size_t)bytesPerLine);
        Bytes expected(3 * (size_t)evenWidth + 64, sentinel);
        for (DWORD j = 0; j < evenWidth; ++j)
            for (int p = 0; p < 3; ++p)
                expected[3 * j + p] = planes[(size_t)p * bytesPerLine + j];
        Bytes scalar(expected.size(), sentinel), fast(expected.size(), sentinel),
            chosen(expected.size(), sentinel);
        InterleaveScalar(scalar.data(), planes.data(), bytesPerLine, evenWidth);
        if (Ssse3Available())  // a processor without it would stop at the first shuffle
            InterleaveSsse3(fast.data(), planes.data(), bytesPerLine, evenWidth);
        else
            fast = expected;
        Interleave(chosen.data(), planes.data(), bytesPerLine, evenWidth);
        ASSERT_EQ(scalar, expected) << "scalar, case " << n << ", width " << evenWidth;
        ASSERT_EQ(fast, expected) << "SSSE3, case " << n << ", width " << evenWidth;
        ASSERT_EQ(chosen, expected) << "chosen, case " << n;
    }
}

// ---- the decoder ----------------------------------------------------------------------

// A token stream: runs of 0 to 63 and literals, with the runs crossing line ends.
Bytes RandomTokens(std::mt19937 &rng, size_t tokens)
{
    Bytes out;
    for (size_t k = 0; k < tokens; ++k) {
        if (rng() % 2 == 0) {
            const unsigned count = rng() % 4 == 0 ? rng() % 64 : 1 + rng() % 20;
            out.push_back((BYTE)(0xC0 | count));
            out.push_back((BYTE)rng());
        } else {
            out.push_back((BYTE)(rng() % 0xC0));
        }
    }
    return out;
}

// The stream decoded token by token into lines of lineBytes; a line the stream does not
// complete is left out.
std::vector<Bytes> PlainDecode(const Bytes &stream, size_t lineBytes, size_t lines)
{
    Bytes all;
    for (size_t i = 0; i < stream.size() && all.size() < lineBytes * lines;) {
        if ((stream[i] & 0xC0) == 0xC0) {
            if (i + 1 >= stream.size())
                break;
            all.insert(all.end(), stream[i] & 0x3F, stream[i + 1]);
            i += 2;
        } else {
            all.push_back(stream[i++]);
        }
    }
    std::vector<Bytes> out;
    for (size_t y = 0; y < lines && (y + 1) * lineBytes <= all.size(); ++y)
        out.emplace_back(all.begin() + (long)(y * lineBytes), all.begin() + (long)((y + 1) * lineBytes));
    return out;
}

TEST(FastPaths, TheDecoderGivesThePlainLines)
{
    std::mt19937 rng(19);
    for (int n = 0; n < 800; ++n) {
        // Streams of a few tokens up to several 8 KB reads.
        const Bytes stream = RandomTokens(rng, n % 40 == 0 ? 30000 : 1 + rng() % 600);
        const WORD bytesPerLine = (WORD)(1 + rng() % 90);
        const BYTE planes = (BYTE)(1 + rng() % 4);
        const size_t lineBytes = (size_t)bytesPerLine * planes;
        const size_t lines = 1 + 2 * stream.size() / lineBytes;
        const std::vector<Bytes> expected = PlainDecode(stream, lineBytes, lines);

        TestFile file(stream);
        Bytes buffer(readBufferSize, 0xAA);
        ReadContext context{};
        context.file = file.handle();
        context.buffer = buffer.data();
        ASSERT_TRUE(StartReading(context, 0));
        size_t y = 0;
        for (; y < lines; ++y) {
            Bytes line(lineBytes + 16, sentinel);
            if (!DecodeRleLine(context, line.data(), bytesPerLine, planes))
                break;
            for (size_t i = lineBytes; i < line.size(); ++i)
                ASSERT_EQ(line[i], sentinel) << "written past the line, case " << n;
            line.resize(lineBytes);
            ASSERT_LT(y, expected.size()) << "a line decoded past the data, case " << n;
            ASSERT_EQ(Hex(line), Hex(expected[y])) << "case " << n << ", line " << y;
        }
        EXPECT_EQ(y, expected.size()) << "lines decoded, case " << n;
    }
}

}  // namespace
