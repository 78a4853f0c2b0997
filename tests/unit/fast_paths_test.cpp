// The fast forms of the decoder, the 24-bit interleave and de-interleave and the encoder against straightforward
// routines written from the format alone, over many random cases: every byte the same, and
// nothing written outside what each call owns. Both instruction-set forms run where the
// processor has them (the windows lane is 32-bit x86, the native one x86-64).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "pcx/cpu.h"
#include "pcx/read/read.h"
#include "pcx/write/write.h"
#include "read_test_support.h"
#include "support/reports.h"
#ifndef _WIN32
#include "support/platform_state.h"
#endif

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
    if (CpuHasSse2())
        forms.push_back({"SSE2", EncodeRleLineSse2});
    if (CpuHasSsse3())
        forms.push_back({"SSSE3", EncodeRleLineSsse3});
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
        if (CpuHasSsse3())  // a processor without it would stop at the first shuffle
            InterleaveSsse3(fast.data(), planes.data(), bytesPerLine, evenWidth);
        else
            fast = expected;
        Interleave(chosen.data(), planes.data(), bytesPerLine, evenWidth);
        ASSERT_EQ(scalar, expected) << "scalar, case " << n << ", width " << evenWidth;
        ASSERT_EQ(fast, expected) << "SSSE3, case " << n << ", width " << evenWidth;
        ASSERT_EQ(chosen, expected) << "chosen, case " << n;
    }
}

// ---- the de-interleave ----------------------------------------------------------------

// Odd widths and plane-lines padded beyond the width: only width bytes of each plane are
// written, so the padding keeps its sentinel.
TEST(FastPaths, BothDeinterleavesGiveThePlainPlanes)
{
    std::mt19937 rng(24);
    for (int n = 0; n < 3000; ++n) {
        const DWORD width = n % 50 == 0 ? 8000 - (DWORD)(n % 3) : (DWORD)(rng() % 200);
        const DWORD stride = width + (DWORD)(rng() % 4);
        const Bytes line = RandomRuns(rng, 3 * (size_t)width);
        Bytes expected(3 * (size_t)stride + 64, sentinel);
        for (DWORD i = 0; i < width; ++i)
            for (int p = 0; p < 3; ++p)
                expected[(size_t)p * stride + i] = line[3 * i + p];
        Bytes scalar(expected.size(), sentinel), fast(expected.size(), sentinel),
            chosen(expected.size(), sentinel);
        DeinterleaveScalar(scalar.data(), stride, line.data(), width);
        if (CpuHasSsse3())  // a processor without it would stop at the first shuffle
            DeinterleaveSsse3(fast.data(), stride, line.data(), width);
        else
            fast = expected;
        Deinterleave(chosen.data(), stride, line.data(), width);
        ASSERT_EQ(scalar, expected) << "scalar, case " << n << ", width " << width;
        ASSERT_EQ(fast, expected) << "SSSE3, case " << n << ", width " << width;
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

// The decoder's forms: the eight-byte walk everywhere, the SSE2 one where the processor has
// it, and the one DecodeRleLine takes.
using LineDecoder = bool (*)(ReadContext &, BYTE *, WORD, BYTE);
struct DecoderForm {
    const char *name;
    LineDecoder decode;
};

std::vector<DecoderForm> DecoderForms()
{
    std::vector<DecoderForm> forms = {{"eight bytes at a time", DecodeRleLineSwar},
                                      {"chosen", DecodeRleLine}};
    if (CpuHasSse2())
        forms.push_back({"SSE2", DecodeRleLineSse2});
    return forms;
}

TEST(FastPaths, TheDecoderGivesThePlainLines)
{
    const std::vector<DecoderForm> forms = DecoderForms();
    std::mt19937 rng(19);
    for (int n = 0; n < 800; ++n) {
        // Streams of a few tokens up to several 8 KB reads.
        const Bytes stream = RandomTokens(rng, n % 40 == 0 ? 30000 : 1 + rng() % 600);
        const WORD bytesPerLine = (WORD)(1 + rng() % 90);
        const BYTE planes = (BYTE)(1 + rng() % 4);
        const size_t lineBytes = (size_t)bytesPerLine * planes;
        const size_t lines = 1 + 2 * stream.size() / lineBytes;
        const std::vector<Bytes> expected = PlainDecode(stream, lineBytes, lines);

        for (const DecoderForm &form : forms) {
            SCOPED_TRACE(form.name);
            TestFile file(stream);
            Bytes buffer(readBufferSize, 0xAA);
            ReadContext context{};
            context.file = file.handle();
            context.buffer = buffer.data();
            ASSERT_TRUE(StartReading(context, 0));
            size_t y = 0;
            for (; y < lines; ++y) {
                Bytes line(lineBytes + 16, sentinel);
                if (!form.decode(context, line.data(), bytesPerLine, planes))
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
}

// ---- the decoder's reads ----------------------------------------------------------------

// A token-by-token reader of a stream, the reference of what the decoder reads and when, and
// of what it reports. Before each token a refill is due when fewer than two bytes are left;
// a byte left is carried to the buffer's start and 8192 are read behind it. After the refill,
// nothing left or one run byte alone is a failure of that refill. The rest of a run cut by a
// line's end starts the next line, except a one-byte rest below 0xC0 whose token was the last
// thing read: that byte (the run's value) is then taken as a literal token of its own.
class PlainReader {
public:
    // Read number shortAt (1 = the first) brings at most shortBytes; number failAt fails.
    PlainReader(const Bytes &stream, long shortAt, size_t shortBytes, long failAt)
        : stream_(stream), shortAt_(shortAt), shortBytes_(shortBytes), failAt_(failAt)
    {
        Read();
    }

    // One line into out; false after a failure (report() says which).
    bool line(size_t lineBytes, Bytes *out)
    {
        out->clear();
        if (lineBytes == 0)
            return true;
        if (carriedCount_ != 0) {
            const size_t count = carriedCount_;
            carriedCount_ = 0;
            if (count == 1 && !IsRunByte(carriedValue_) && next_ == read_) {
                // Carried into a refill of its own, which is due again before the literal
                // when it brought nothing (the file's end).
                next_ -= 1;
                if (!EnsureToken())
                    return false;
            } else {
                const size_t take = std::min(count, lineBytes);
                out->insert(out->end(), take, carriedValue_);
                carriedCount_ = count - take;
            }
        }
        while (out->size() < lineBytes) {
            if (!EnsureToken())
                return false;
            const BYTE b = stream_[next_];
            if (!IsRunByte(b)) {
                out->push_back(b);
                next_ += 1;
                continue;
            }
            const size_t count = b & runCountMask;
            const BYTE value = stream_[next_ + 1];
            next_ += 2;
            const size_t take = std::min(count, lineBytes - out->size());
            out->insert(out->end(), take, value);
            if (count > take) {
                carriedValue_ = value;
                carriedCount_ = count - take;
            }
        }
        return true;
    }

    size_t position() const { return read_; }  // of the file
    size_t consumed() const { return next_; }
    long reads() const { return reads_; }
    const std::string &report() const { return report_; }

private:
    // False when it fails (a read error); the bytes got otherwise.
    bool Read()
    {
        ++reads_;
        if (reads_ == failAt_)
            return false;
        const size_t asked = reads_ == shortAt_ ? std::min(shortBytes_, (size_t)readChunk - 1)
                                                : (size_t)readChunk;
        read_ += std::min(asked, stream_.size() - read_);
        return true;
    }

    bool EnsureToken()
    {
        const size_t left = read_ - next_;
        if (left >= 2)
            return true;
        const char *site = left == 1 ? "822/6/1" : "822/6/2";
        if (!Read() || read_ == next_ || (read_ - next_ == 1 && IsRunByte(stream_[next_]))) {
            report_ = site;
            return false;
        }
        return true;
    }

    const Bytes &stream_;
    const long shortAt_;
    const size_t shortBytes_;
    const long failAt_;
    size_t read_ = 0;  // bytes read from the file
    size_t next_ = 0;  // the next token
    long reads_ = 0;
    BYTE carriedValue_ = 0;
    size_t carriedCount_ = 0;
    std::string report_;
};

// Photo-like tokens: mostly runs of one to a few bytes (C1 for every value of 0xC0 and above)
// back to back, short stretches of literals, now and then a run of 17 to 63 or of nothing.
Bytes GrainTokens(std::mt19937 &rng, size_t length, unsigned literalShare)
{
    Bytes out;
    while (out.size() < length) {
        const unsigned kind = rng() % 100;
        if (kind < literalShare) {
            for (unsigned k = rng() % (kind % 3 == 0 ? 40 : 4); k > 0; --k)
                out.push_back((BYTE)(rng() % 0xC0));
        } else if (kind < 97) {
            out.push_back((BYTE)(0xC0 | (1 + rng() % (rng() % 2 ? 3 : 16))));
            out.push_back((BYTE)rng());
        } else if (kind < 99) {
            out.push_back((BYTE)(0xC0 | (17 + rng() % 47)));
            out.push_back((BYTE)rng());
        } else {
            out.push_back(0xC0);
            out.push_back((BYTE)rng());
        }
    }
    return out;
}

// Every form reads the same bytes at the same moments as the token-by-token reader, ends each
// line at the same token, makes the same lines and reports the same failure: over photo-like
// and random streams, cut anywhere (also inside a token), with lines of every size around
// the fast walk's margins, a short read that puts the buffer's end anywhere, and a failing
// read (the windows lane has no fault injection: whole reads only).
TEST(FastPaths, TheDecoderReadsAsTokenByToken)
{
    const std::vector<DecoderForm> forms = DecoderForms();
    std::mt19937 rng(20);
    for (int n = 0; n < 1500; ++n) {
        Bytes stream = n % 4 == 0   ? RandomTokens(rng, 1 + rng() % 20000)
                       : n % 4 == 1 ? GrainTokens(rng, 1 + rng() % 40000, 20)
                                    : GrainTokens(rng, 1 + rng() % 40000, 60);
        if (n % 3 == 0)
            stream.resize(rng() % (stream.size() + 1));  // the file ends anywhere
        static const WORD sizes[] = {1, 2, 15, 16, 17, 63, 64, 79, 80, 81, 95, 96, 97, 300};
        const WORD bytesPerLine =
            n % 2 ? sizes[rng() % (sizeof sizes / sizeof sizes[0])] : (WORD)(1 + rng() % 9000);
        const BYTE planes = (BYTE)(1 + rng() % 4);
        const size_t lineBytes = (size_t)bytesPerLine * planes;
        const size_t lines = 2 + 3 * stream.size() / lineBytes;
#ifdef _WIN32
        const long shortAt = 0, failAt = 0;
        const size_t shortBytes = 0;
#else
        // One planned fault at most: a short read or a failing one.
        const long shortAt = n % 5 == 1 ? 1 + (long)(rng() % 4) : 0;
        const size_t shortBytes = rng() % readChunk;
        const long failAt = shortAt == 0 && n % 7 == 2 ? 2 + (long)(rng() % 4) : 0;
#endif
        SCOPED_TRACE("case " + std::to_string(n) + ", " + std::to_string(stream.size()) +
                     " bytes, lines of " + std::to_string(lineBytes) + ", short read " +
                     std::to_string(shortAt) + " of " + std::to_string(shortBytes) +
                     ", failing read " + std::to_string(failAt));

        TestFile file(stream);  // read from its start by each form
        for (const DecoderForm &form : forms) {
            SCOPED_TRACE(form.name);
            PlainReader plain(stream, shortAt, shortBytes, failAt);
            ReportRecorder recorder;
#ifndef _WIN32
            FaultScope faults;
            if (shortAt != 0 || failAt != 0) {
                PlatformSetShortRead(shortAt != 0 ? (long)shortBytes : -1);
                PlatformFailNth(PlatformCallRead, shortAt != 0 ? shortAt : failAt);
            }
#endif
            Bytes buffer(readBufferSize, 0xAA);
            ReadContext context{};
            context.file = file.handle();
            context.buffer = buffer.data();
            ASSERT_TRUE(StartReading(context, 0));
            Bytes expected;
            size_t y = 0;
            for (; y < lines; ++y) {
                const bool plainOk = plain.line(lineBytes, &expected);
                Bytes line(lineBytes + 16, sentinel);
                const bool ok = form.decode(context, line.data(), bytesPerLine, planes);
                for (size_t i = lineBytes; i < line.size(); ++i)
                    ASSERT_EQ(line[i], sentinel) << "written past the line at " << i;
                ASSERT_EQ(ok, plainOk) << "line " << y;
                if (!ok)
                    break;
                line.resize(lineBytes);
                ASSERT_EQ(Hex(line), Hex(expected)) << "line " << y;
                ASSERT_EQ((size_t)file.position(), plain.position()) << "read by line " << y;
                ASSERT_EQ((size_t)file.position() - (context.validBytes - context.readPos),
                          plain.consumed())
                    << "consumed by line " << y;
#ifndef _WIN32
                ASSERT_EQ(PlatformCallsMade(PlatformCallRead), plain.reads())
                    << "reads by line " << y;
#endif
            }
            EXPECT_EQ(recorder.contexts(), plain.report());
#ifndef _WIN32
            EXPECT_EQ(PlatformCallsMade(PlatformCallRead), plain.reads()) << "reads made in all";
#endif
        }
    }
}

}  // namespace
