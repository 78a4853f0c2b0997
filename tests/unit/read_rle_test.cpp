// The run-length decoder: tokens, runs across planes and lines, a run cut by the end of a line,
// the refill with a carried byte, and the end of the data.
#include <gtest/gtest.h>

#include "pcx/read/read.h"
#include "read_test_support.h"
#include "support/reports.h"
#ifndef _WIN32
#include "support/platform_state.h"
#endif

using namespace readtest;

namespace {

// Feeds short hand-made token streams to the run-length decoder and checks the pixels, the number
// of stream bytes used and the reports made. Literals and Join build a stream, Decoder puts it in
// a test file and does the first read, and each line() call goes on where the last one stopped.
// What is left of a cut run carries over between calls, so the order of calls within a test
// matters. The single-run encoder and single-token decoder are tested without a file. Tests that
// make a read fail or fall short are built only off Windows.
Bytes Literals(size_t count, BYTE value = 0x01)
{
    return Bytes(count, value);
}

// Takes the first part by value and extends that copy, so calls can be nested to build a stream
// from several parts.
Bytes Join(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The decoder over a stream of tokens, started as the read driver starts it.
class Decoder {
public:
    // The first read happens here, so a fault planned after the Decoder is built hits a refill and
    // not this read. The context only refers to the file and the buffer, so both are members that
    // live as long as it does. An empty stream must start without error too; its first line is
    // what fails.
    explicit Decoder(const Bytes &stream) : file_(stream), buffer_(readBufferSize, 0xAA)
    {
        context_.file = file_.handle();
        context_.buffer = buffer_.data();
        EXPECT_TRUE(StartReading(context_, 0));
    }

    // One line; "fail" after a failed call.
    std::string line(WORD bytesPerLine, BYTE planes = 1)
    {
        // Four guard bytes of 0xEE follow the line: for 10 bytes and one plane dest has 14 bytes,
        // and 10 to 13 must come back unchanged. A failed call returns before they are compared.
        Bytes dest((size_t)bytesPerLine * planes + 4, 0xEE);
        if (!DecodeRleLine(context_, dest.data(), bytesPerLine, planes))
            return "fail";
        for (size_t i = dest.size() - 4; i < dest.size(); ++i)
            EXPECT_EQ(dest[i], 0xEE) << "written past the line at " << i;
        // The guard is cut off before the conversion, so the text holds line bytes only and a line
        // of no bytes gives "".
        dest.resize(dest.size() - 4);
        return Hex(dest);
    }

    // Bytes of the stream the decoder has used: read from the file and not waiting in the
    // buffer.
    size_t consumed() const
    {
        // With 8192 bytes read and 8191 used, one byte waits and the result is 8191. A refill that
        // carries that byte keeps the sum right: at position 8194 three bytes wait, again 8191.
        return (size_t)file_.position() - (context_.validBytes - context_.readPos);
    }
    // Bytes read from the file so far.
    size_t read() const { return (size_t)file_.position(); }

private:
    TestFile file_;
    Bytes buffer_;
    ReadContext context_{};
};

TEST(ReadRle, DecodesTokens)
{
    struct Case {
        const char *name;
        Bytes stream;
        WORD bytesPerLine;
        BYTE planes;
        const char *line;
    };
    // A byte below C0 is a literal; from C0 up, the low six bits are a count and the next byte is
    // the value. C5 07 gives five 07s, which fill two planes of 2 bytes and half of the third, so
    // a run does not stop at a plane's end. C0 55 uses two bytes and gives no pixel.
    const Case cases[] = {
        {"literals", {0x00, 0x3F, 0xBF}, 3, 1, "00 3F BF"},
        {"run", {0xC3, 0xFF}, 3, 1, "FF FF FF"},
        {"C0 stands for nothing", {0xC0, 0x55, 0x01, 0xC0, 0x00, 0x02}, 2, 1, "01 02"},
        {"C1 with a high value", {0xC1, 0xC5, 0xC1, 0x01}, 2, 1, "C5 01"},
        {"run across planes", {0xC5, 0x07, 0x08}, 2, 3, "07 07 07 07 07 08"},
        {"run across four planes", {0xC8, 0x02}, 2, 4, "02 02 02 02 02 02 02 02"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the decoder, so a report from the first read would be recorded as well.
        ReportRecorder recorder;
        Decoder decoder(c.stream);
        EXPECT_EQ(decoder.line(c.bytesPerLine, c.planes), c.line);
        EXPECT_EQ(decoder.consumed(), c.stream.size()) << "every token used";
        EXPECT_EQ(recorder.contexts(), "");
    }
}

TEST(ReadRle, EmptyLineReadsNothing)
{
    Decoder decoder({0xC3, 0x01});
    const size_t read = decoder.read();
    // The guard bytes are all there is in dest for this call. The run must stay whole for the next
    // line, so the decoder has to test for a full line before it takes a token.
    EXPECT_EQ(decoder.line(0, 3), "");
    EXPECT_EQ(decoder.consumed(), 0u);
    EXPECT_EQ(decoder.read(), read);
    EXPECT_EQ(decoder.line(3), "01 01 01");
}

TEST(ReadRle, SplitsARunThatCrossesTheLine)
{
    struct Case {
        const char *name;
        Bytes token;  // after six literals, in a line of 10
        const char *firstLine;
        const char *secondLine;  // a line of 4
        size_t consumed;         // after the second line
    };
    // Of C8 41, four 41s finish the first line and four fill the second, so no further token is
    // used and consumed stays at 8. C5 leaves one pixel, after which C3 09 brings the count to 10.
    // With C5 E0 the byte left over is above BF and must still come out as a pixel, not be read as
    // a count.
    const Case cases[] = {
        {"C8 41: four left", {0xC8, 0x41}, "01 01 01 01 01 01 41 41 41 41", "41 41 41 41", 8},
        {"C5 41: one literal left", {0xC5, 0x41}, "01 01 01 01 01 01 41 41 41 41", "41 09 09 09",
         10},
        {"C5 E0: one high byte left", {0xC5, 0xE0}, "01 01 01 01 01 01 E0 E0 E0 E0",
         "E0 09 09 09", 10},
        {"C4 41: ends with the line", {0xC4, 0x41}, "01 01 01 01 01 01 41 41 41 41",
         "09 09 09 0A", 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Decoder decoder(Join(Join(Literals(6), c.token), {0xC3, 0x09, 0x0A}));
        EXPECT_EQ(decoder.line(10), c.firstLine);
        EXPECT_EQ(decoder.consumed(), 8u) << "the cut run's token is used";
        EXPECT_EQ(decoder.line(4), c.secondLine);
        EXPECT_EQ(decoder.consumed(), c.consumed);
    }
}

TEST(ReadRle, CutsARunOf63ToOneOf62)
{
    // FF is the longest run, 63 pixels. One goes to the first line and 62 stay, so the line of 63
    // takes those and the literal 01 that follows.
    Decoder decoder({0xFF, 0x33, 0x01});
    EXPECT_EQ(decoder.line(1), "33");
    Bytes rest(62, 0x33);
    rest.push_back(0x01);
    EXPECT_EQ(decoder.line(63), Hex(rest));
    EXPECT_EQ(decoder.consumed(), 3u);
}

TEST(ReadRle, CarriesTheLastByteOfTheBuffer)
{
    // The first read fills the buffer with 8192 bytes; the token at 8191 is cut by its end.
    struct Case {
        const char *name;
        Bytes stream;
        WORD lineBytes;
        const char *tail;  // the line's last bytes
    };
    // The line lengths are the pixels of the whole stream: 8191 + 5 + 1 = 8197 for the cut run,
    // 8191 + 3 = 8194 for literals, 8190 + 2 + 2 = 8194 for two runs. In the last case C2 08 lies
    // on bytes 8190 and 8191, so the refill starts with a fresh token.
    const Case cases[] = {
        {"run count byte", Join(Literals(8191), {0xC5, 0x77, 0x02}), 8197, "01 77 77 77 77 77 02"},
        {"literal", Join(Literals(8191), {0x05, 0x06, 0x07}), 8194, "01 05 06 07"},
        {"nothing left: a run ends the buffer", Join(Literals(8190), {0xC2, 0x08, 0xC2, 0x09}),
         8194, "01 08 08 09 09"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportRecorder recorder;
        Decoder decoder(c.stream);
        ASSERT_EQ(decoder.read(), (size_t)readChunk);
        std::string line = decoder.line(c.lineBytes);
        ASSERT_NE(line, "fail");
        EXPECT_EQ(line.substr(line.size() - std::string(c.tail).size()), c.tail);
        // The text of 8190 bytes is 2 * 8190 digits and 8189 spaces; this is the part that comes
        // from literals in all three cases.
        EXPECT_EQ(line.substr(0, 2 * 8190 + 8189).find_first_not_of("01 "), std::string::npos);
        EXPECT_EQ(recorder.contexts(), "");
    }
}

TEST(ReadRle, CarriedByteLandsAtTheStart)
{
    Decoder decoder(Join(Literals(8191), {0xC5, 0x77, 0x02}));
    EXPECT_NE(decoder.line(8191), "fail");
    EXPECT_EQ(decoder.read(), 8192u) << "no refill before the cut token is needed";
    // The count C5 is byte 8191 and its value 77 is byte 8192 of the file, so this one pixel
    // forces the refill. The remaining four 77s then come out without another read.
    EXPECT_EQ(decoder.line(1), "77");
    EXPECT_EQ(decoder.read(), 8194u);
    EXPECT_EQ(decoder.line(5), "77 77 77 77 02");
    EXPECT_EQ(decoder.consumed(), 8194u);
}

TEST(ReadRle, FailsWhereTheDataEnds)
{
    struct Case {
        const char *name;
        Bytes stream;
        WORD lineBytes;
        int goodLines;  // lines that decode before the failure
        const char *contexts;
    };
    // The number after the last slash tells which refill found no data: 1 when a byte was being
    // carried, 2 for a plain one, as the planned read faults further down also show. Runs of count
    // 0 give no pixels, so a stream of them must end in a failure and not in a finished line.
    const Case cases[] = {
        {"no data at all", {}, 4, 0, "822/6/2"},
        {"ends inside the line", {0x01, 0x02}, 4, 0, "822/6/2"},
        {"a last literal is used", {0x01, 0x02, 0x03}, 3, 1, "822/6/2"},
        {"run without its value", {0x01, 0xC5}, 4, 0, "822/6/1"},
        {"value beyond a carried byte", Join(Literals(8192), {0xC5}), 4096, 2, "822/6/1"},
        {"value beyond a plain refill", Join(Literals(8190), {0xC2, 0x08, 0xC5}), 4096, 2,
         "822/6/2"},
        {"only empty runs", {0xC0, 0x00, 0xC0, 0x00, 0xC0, 0x00}, 1, 0, "822/6/2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportRecorder recorder;
        Decoder decoder(c.stream);
        // The good lines use up the pixels first: 8192 pixels make two lines of 4096, and only the
        // third call meets the end.
        for (int i = 0; i < c.goodLines; ++i)
            EXPECT_NE(decoder.line(c.lineBytes), "fail") << "line " << i;
        EXPECT_EQ(decoder.line(c.lineBytes), "fail");
        EXPECT_EQ(recorder.contexts(), c.contexts);
        ASSERT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(recorder.reports[0].messageId, 7121);
        EXPECT_EQ(recorder.reports[0].text, "Erreur de lecture de fichier.");
    }
}

TEST(ReadRle, EncodesOneRun)
{
    struct Case {
        BYTE value, count;
        const char *bytes;
    };
    // One pixel below C0 is written as itself; from C0 up it needs the prefix C1, or a reader
    // would take it for a count. A count of 0 writes nothing. The count byte is C0 plus the count,
    // so 62 gives FE and 63, the largest, gives FF.
    const Case cases[] = {
        {0x41, 0, ""},     {0x41, 1, "41"},    {0xBF, 1, "BF"},       {0xC0, 1, "C1 C0"},
        {0xFF, 1, "C1 FF"}, {0x41, 2, "C2 41"}, {0x00, 62, "FE 00"}, {0xE0, 63, "FF E0"},
    };
    for (const Case &c : cases) {
        BYTE out[3] = {0xEE, 0xEE, 0xEE};
        BYTE written = EncodeRleRun(c.value, c.count, out);
        EXPECT_EQ(Hex(Bytes(out, out + written)), c.bytes) << (int)c.value << " x " << (int)c.count;
        // At most two bytes may be written, so the third keeps its fill.
        EXPECT_EQ(out[2], 0xEE);
    }
}

TEST(ReadRle, DecodesOneToken)
{
    struct Case {
        BYTE bytes[2];
        BYTE value, count, length;
    };
    // The second byte after a literal is there to be ignored: BF C3 has length 1. C0 12 has count
    // 0 but length 2, so a caller that steps by the length skips the value as well.
    const Case cases[] = {
        {{0x00, 0xFF}, 0x00, 1, 1}, {{0xBF, 0xC3}, 0xBF, 1, 1}, {{0xC0, 0x12}, 0x12, 0, 2},
        {{0xC1, 0xC0}, 0xC0, 1, 2}, {{0xFF, 0x00}, 0x00, 63, 2},
    };
    for (const Case &c : cases) {
        BYTE value = 0, count = 0;
        EXPECT_EQ(DecodeRleToken(&value, &count, c.bytes), c.length) << (int)c.bytes[0];
        EXPECT_EQ(value, c.value) << (int)c.bytes[0];
        EXPECT_EQ(count, c.count) << (int)c.bytes[0];
    }
}

#ifndef _WIN32
TEST(ReadRle, ReportsAFailedRefill)
{
    struct Case {
        const char *name;
        Bytes stream;
        const char *contexts;
    };
    const Case cases[] = {
        {"while carrying a byte", Join(Literals(8191), {0xC5, 0x77}), "822/6/1"},
        {"plain refill", Join(Literals(8190), {0xC2, 0x08, 0xC5, 0x77}), "822/6/2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReportRecorder recorder;
        Decoder decoder(c.stream);
        FaultScope faults;
        // Counted from here, after the constructor's read, so the refill is the read that fails.
        // Both streams need a byte past 8191 to reach 8196 pixels.
        PlatformFailNth(PlatformCallRead, 1);
        EXPECT_EQ(decoder.line(8196), "fail");
        EXPECT_EQ(recorder.contexts(), c.contexts);
    }
}

TEST(ReadRle, OneLiteralLeftOfARunThatEndsTheBufferIsCarriedIntoTheRefill)
{
    // C5 41 fills bytes 8190 and 8191; the line takes four of its five 41s. The one left is a
    // literal that lies on the run's last byte, so the refill that follows carries it (822/6/1
    // when that read fails), as a literal cut by the end of the buffer would be.
    const Bytes stream = Join(Join(Literals(8190), {0xC5, 0x41}), {0x02, 0x03});
    {
        ReportRecorder recorder;
        Decoder decoder(stream);
        EXPECT_NE(decoder.line(8194), "fail");
        EXPECT_EQ(decoder.line(3), "41 02 03");
        EXPECT_EQ(decoder.consumed(), stream.size());
        EXPECT_EQ(recorder.contexts(), "");
    }
    ReportRecorder recorder;
    Decoder decoder(stream);
    EXPECT_NE(decoder.line(8194), "fail");
    // Planned after the first line, so the failing read is the one that the left-over 41 asks for.
    FaultScope faults;
    PlatformFailNth(PlatformCallRead, 1);
    EXPECT_EQ(decoder.line(3), "fail");
    EXPECT_EQ(recorder.contexts(), "822/6/1");
}

TEST(ReadRle, ShortReadsOnlyMeanMoreRefills)
{
    // A refill that brings a single byte, the value of a carried run.
    ReportRecorder recorder;
    Decoder decoder(Join(Literals(8191), {0xC5, 0x77, 0x02, 0x03}));
    FaultScope faults;
    // The planned fault is expected to cut the read to one byte instead of failing it. The decoder
    // then has C5 77 and must refill again for 02 and 03, giving 8191 + 5 + 2 = 8198 pixels.
    PlatformSetShortRead(1);
    PlatformFailNth(PlatformCallRead, 1);
    std::string line = decoder.line(8198);
    EXPECT_EQ(line.substr(line.size() - 20), "77 77 77 77 77 02 03");
    EXPECT_EQ(recorder.contexts(), "");
}
#endif

}  // namespace
