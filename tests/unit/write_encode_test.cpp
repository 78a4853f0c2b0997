// The run-length encoder and the plane packing of the writer, byte for byte.
#include <gtest/gtest.h>

#include "pcx/read/read.h"
#include "pcx/write/write.h"
#include "write_test_support.h"

namespace {

Bytes Repeat(size_t count, BYTE value)
{
    return Bytes(count, value);
}

Bytes Join(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fills the buffer with 0xEE and leaves eight bytes beyond the worst case, so that a store behind
// the returned count shows up. Empty input still gets those eight bytes and gives an empty string.
std::string Encoded(const Bytes &input)
{
    Bytes output(2 * input.size() + 8, 0xEE);
    INT written = EncodeRleLine(output.data(), input.data(), (INT)input.size());
    // The worst case is two token bytes for one input byte: the four distinct bytes C0 C1 FE FF
    // become eight.
    EXPECT_LE((size_t)written, 2 * input.size());
    // Nothing is stored behind the tokens.
    for (size_t i = (size_t)written; i < output.size(); i++)
        EXPECT_EQ(output[i], 0xEE) << "byte " << i << " behind the tokens";
    output.resize((size_t)written);
    return Hex(output);
}

struct EncodeCase {
    const char *name;
    Bytes input;
    const char *tokens;
};

TEST(WriteEncode, CutsEveryStretchIntoRunsOfAtMost63)
{
    // A token byte with both top bits set holds a count of at most 63 in its low six bits, and the
    // value follows it. So 65 equal bytes give FF 07 (63) and C2 07 (2), while the byte left over
    // from 64 is stored bare as 07. A single value of C0 or above would read as a count, so it
    // needs C1 in front.
    const EncodeCase cases[] = {
        {"mixed", {0x01, 0x01, 0x01, 0xC5, 0x02}, "C3 01 C1 C5 02"},
        {"four equal", Repeat(4, 0x09), "C4 09"},
        {"62", Repeat(62, 0x07), "FE 07"},
        {"63", Repeat(63, 0x07), "FF 07"},
        {"64", Repeat(64, 0x07), "FF 07 07"},
        {"65", Repeat(65, 0x07), "FF 07 C2 07"},
        {"126", Repeat(126, 0x07), "FF 07 FF 07"},
        {"127", Repeat(127, 0x07), "FF 07 FF 07 07"},
        {"63 high then one", Join(Repeat(63, 0xFF), {0x01}), "FF FF 01"},
        {"63 then one high", Join(Repeat(63, 0x07), {0xD0}), "FF 07 C1 D0"},
        {"64 high", Repeat(64, 0xC0), "FF C0 C1 C0"},
        {"single C0", {0xC0}, "C1 C0"},
        {"single low", {0x3F}, "3F"},
        {"single BF", {0xBF}, "BF"},
        {"two different", {0x01, 0x02}, "01 02"},
        {"two equal low", {0x01, 0x01}, "C2 01"},
        {"all high, all different", {0xC0, 0xC1, 0xFE, 0xFF}, "C1 C0 C1 C1 C1 FE C1 FF"},
        {"empty", {}, ""},
    };
    for (const EncodeCase &c : cases)
        EXPECT_EQ(Encoded(c.input), c.tokens) << c.name;
}

TEST(WriteEncode, ReturnsTheNumberOfTokenBytes)
{
    Bytes input = {0x01, 0x01, 0x01, 0xC5, 0x02};
    BYTE output[10];
    EXPECT_EQ(EncodeRleLine(output, input.data(), 5), 5);
    EXPECT_EQ(EncodeRleLine(output, input.data(), 0), 0);
}

// Lines with runs of every length up to 140 and stretches of distinct bytes, low and high.
std::vector<Bytes> RunnyLines()
{
    std::vector<Bytes> lines;
    // The fixed seed gives the same lines on each run. Unsigned arithmetic wraps, so the overflow
    // in the step below is well defined.
    unsigned state = 77;
    for (size_t length = 1; length <= 300; length += 13) {
        Bytes line;
        while (line.size() < length) {
            state = state * 1103515245u + 12345u;
            size_t run = 1 + (state >> 16) % 140;
            // Bit 0 of value is the state bit 0x100 tested below, so equal runs repeat an odd
            // value and distinct stretches count up from an even one, wrapping after FF.
            BYTE value = (BYTE)(state >> 8);
            for (size_t i = 0; i < run && line.size() < length; i++)
                line.push_back(state & 0x100 ? value : (BYTE)(value + i));
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(WriteEncode, TheReadersDecoderGivesEveryLineBackAndEndsAtItsLastToken)
{
    std::vector<Bytes> lines = RunnyLines();
    Bytes tokens;
    for (const Bytes &line : lines) {
        Bytes output(2 * line.size());
        INT written = EncodeRleLine(output.data(), line.data(), (INT)line.size());
        tokens.insert(tokens.end(), output.begin(), output.begin() + written);
    }
    // The position check at the end is made only for a stream shorter than readChunk; longer test
    // lines would stop the test here.
    ASSERT_LT(tokens.size(), (size_t)readChunk);

    TestFile file(tokens);
    Bytes buffer(readBufferSize);
    // One context reads all the lines in turn, so a token byte too many or too few in one line
    // would also shift the lines after it.
    ReadContext context{file.handle(), buffer.data()};
    ASSERT_TRUE(StartReading(context, 0));
    for (const Bytes &line : lines) {
        Bytes decoded(line.size());
        ASSERT_TRUE(DecodeRleLine(context, decoded.data(), (WORD)line.size(), 1));
        EXPECT_EQ(decoded, line) << "length " << line.size();
        EXPECT_EQ(context.carriedCount, 0) << "a run crosses into the next line";
    }
    EXPECT_EQ(context.readPos, tokens.size());
}

struct PlanarCase {
    const char *name;
    Bytes indices;
    const char *planes;  // the four plane-lines, one after the other
};

Bytes Counting(size_t count)
{
    Bytes indices(count);
    for (size_t i = 0; i < count; i++)
        indices[i] = (BYTE)i;
    return indices;
}

TEST(WritePlanes, PacksFourPaddedPlanes)
{
    // Plane n collects bit n of each index, leftmost pixel in the top bit, and the unused bits up
    // to the next 16-pixel boundary are ones. In width 10, bit 0 of the first eight indices gives
    // 01010101 = 55; the last two give 0 and 1, and six padding ones make 7F.
    const PlanarCase cases[] = {
        {"width 10", {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0F},
         "55 7F 33 7F 0F 7F 00 FF"},
        {"width 3", {0x01, 0x02, 0x03}, "BF FF 7F FF 1F FF 1F FF"},
        {"width 16", Counting(16), "55 55 33 33 0F 0F 00 FF"},
        {"eight times F5", Repeat(8, 0xF5), "FF FF 00 FF FF FF 00 FF"},
        {"nine zeros", Repeat(9, 0x00), "00 7F 00 7F 00 7F 00 7F"},
        {"width 1", {0x05}, "FF FF 7F FF FF FF 7F FF"},
        {"width 17", Repeat(17, 0x00),
         "00 00 7F FF 00 00 7F FF 00 00 7F FF 00 00 7F FF"},
        {"width 32", Repeat(32, 0x0F),
         "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"},
        // Bits above bit 3 have no effect.
        {"high bits ignored", {0xF0, 0xE1, 0xD2, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0xFF},
         "55 7F 33 7F 0F 7F 00 FF"},
    };
    for (const PlanarCase &c : cases) {
        Bytes planes(64, 0xEE);
        ChunkyToPlanar(planes.data(), c.indices.data(), (INT)c.indices.size(), 4);
        // Each plane-line is a whole number of 16-bit words: width 10 uses 8 bytes for the four
        // planes, width 17 uses 16.
        size_t used = 4 * 2 * ((c.indices.size() + 15) / 16);
        EXPECT_EQ(Hex(Slice(planes, 0, used)), c.planes) << c.name;
        EXPECT_EQ(planes[used], 0xEE) << c.name << ": written past the four planes";
    }
}

TEST(WritePlanes, TheReadersUnpackingGivesTheLowFourBitsBack)
{
    // The widths lie on and beside the byte and word boundaries, where the padding changes.
    for (INT width : {1, 2, 5, 7, 8, 9, 15, 16, 17, 31, 333}) {
        std::vector<Bytes> lines = RandomLines(Indexed256, width, 1, (unsigned)width);
        const Bytes &indices = lines[0];
        INT bytesPerLine = 2 * ((width + 15) / 16);
        Bytes planes(4 * (size_t)bytesPerLine);
        ChunkyToPlanar(planes.data(), indices.data(), width, 4);
        Bytes unpacked((size_t)width + 8, 0xEE);
        PlanarToChunky(unpacked.data(), planes.data(), 4, bytesPerLine, (DWORD)width,
                       PlaneOrder::bitK);
        // The indices come from a 256-colour line and may have bits above bit 3. Four planes
        // cannot hold those, hence the mask.
        for (INT i = 0; i < width; i++)
            EXPECT_EQ(unpacked[(size_t)i], indices[(size_t)i] & 0x0F)
                << "width " << width << " pixel " << i;
    }
}

TEST(WritePlanes, WidthZeroStoresNothing)
{
    Bytes planes(8, 0xEE);
    BYTE index = 1;
    ChunkyToPlanar(planes.data(), &index, 0, 4);
    EXPECT_EQ(planes, Bytes(8, 0xEE));
}

}  // namespace
