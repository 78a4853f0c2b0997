// The run-length encoder of one plane-line. Each plane-line is encoded on its own,
// so every plane-line of a written file ends at the end of a token.
//
// Every maximal stretch of equal bytes is cut from its front into pieces of 63
// bytes (one token each); the rest, 1 to 62 bytes, is one more piece. A piece of
// two or more is always a run token, also for values below 0xC0 (01 01 -> C2 01);
// a single byte is itself below 0xC0, else C1 and the byte.
//
// Speed: the input is looked at eight bytes at a time. Bytes that each differ from the next
// are pieces of one byte, written without a branch per byte; runs are measured by comparing
// eight bytes with the run's value at once. For 8-bit planes (short runs) a second form looks
// at sixteen bytes at a time with SSE2, where the processor has it: a compare of the block
// with itself one byte on gives the mask of the pieces' ends, and each piece in the mask
// becomes one token without a branch. The tokens are the same, byte for byte.
#include <bit>
#include <cstdint>
#include <cstring>

#include "pcx/cpu.h"
#include "pcx/write/write.h"

#ifdef Q32_X86
#include <emmintrin.h>
#endif

namespace {

constexpr uint64_t lowBits = 0x0101010101010101ull;
constexpr uint64_t topBits = 0x8080808080808080ull;

uint64_t Load8(const BYTE *p)
{
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Bit 7 of the lowest zero byte of x is set, and no bit below it (bits above may be
// set too: the borrow runs on past the first zero byte).
uint64_t ZeroBytes(uint64_t x)
{
    return (x - lowBits) & ~x & topBits;
}

// Writes count pieces of one byte without a branch per byte: C1 then the byte, where a
// byte below 0xC0 overwrites its C1 and stands alone. Returns the bytes written.
INT WriteSingles(BYTE *output, const BYTE *input, INT count)
{
    INT written = 0;
    for (INT k = 0; k < count; k++) {
        const BYTE b = input[k];
        const INT high = IsRunByte(b);
        output[written] = 0xC1;
        output[written + high] = b;
        written += 1 + high;
    }
    return written;
}

// Equal bytes from input[0] on, at most longestRun.
INT RunLength(const BYTE *input, INT left)
{
    const INT most = left < (INT)longestRun ? left : (INT)longestRun;
    const uint64_t pattern = input[0] * lowBits;
    INT count = 1;
    while (count + 8 <= most) {
        const uint64_t differ = Load8(input + count) ^ pattern;
        if (differ != 0)
            return count + std::countr_zero(differ) / 8;
        count += 8;
    }
    while (count < most && input[count] == input[0])
        count++;
    return count;
}

}  // namespace

INT EncodeLongRun(BYTE *output, BYTE value, INT count)
{
    INT written = 0;
    for (; count > (INT)longestRun; count -= longestRun)
        written += EncodeRleRun(value, longestRun, output + written);
    // This run may end the line: its last piece is stored exactly (a branch-free token of
    // one byte would leave its second store behind the tokens).
    return written + EncodeRleRun(value, (BYTE)count, output + written);
}

INT EncodeRleLine(BYTE *output, const BYTE *input, INT length)
{
    return EncodeRleLineFrom(output, input, length, 0, 0);
}

INT EncodeRleLineFrom(BYTE *output, const BYTE *input, INT length, INT i, INT total)
{
    while (i < length) {
        // A new run begins at i. Of the eight bytes from i, those before the first byte that
        // equals its successor are pieces of one byte each (the ninth byte is looked at too).
        // Whole groups of eight such bytes below 0xC0 are literals, copied as they are.
        INT literals = 0;
        INT singles = 0;
        while (length - i - literals >= 9) {
            const uint64_t w = Load8(input + i + literals);
            const uint64_t equal = ZeroBytes(w ^ Load8(input + i + literals + 1));
            singles = equal == 0 ? 8 : std::countr_zero(equal) / 8;  // bytes are little-endian
            if (singles < 8 || RunBytesIn(w) != 0)
                break;
            literals += 8;
        }
        if (literals > 0) {
            std::memcpy(output + total, input + i, (size_t)literals);
            total += literals;
            i += literals;
            continue;
        }
        if (singles > 0) {
            total += WriteSingles(output + total, input + i, singles);
            i += singles;
            continue;
        }
        const INT count = RunLength(input + i, length - i);
        total += EncodeRleRun(input[i], (BYTE)count, output + total);
        i += count;
    }
    return total;
}

#ifdef Q32_X86

namespace {

// One token without a branch: a piece of count (1 to 63) bytes of v; a single byte below
// 0xC0 stands for itself, every other piece is C0 + count, v.
inline BYTE *Token(BYTE *out, BYTE v, unsigned count)
{
    const unsigned run = count > 1 || v >= 0xC0;
    out[0] = (BYTE)(v ^ ((v ^ (0xC0 | count)) & (0u - run)));
    out[1] = v;
    return out + 1 + run;
}

}  // namespace

// Sixteen bytes at a time against the value while the line allows, then byte by byte.
__attribute__((target("sse2"))) INT EqualRunSse2(const BYTE *input, INT i, INT length)
{
    const BYTE v = input[i];
    const __m128i vv = _mm_set1_epi8((char)v);
    INT run = 16;
    while (i + run + 16 <= length) {
        const unsigned differ =
            ~(unsigned)_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(input + i + run)), vv)) &
            0xFFFF;
        if (differ != 0)
            return run + std::countr_zero(differ);
        run += 16;
    }
    while (i + run < length && input[i + run] == v)
        ++run;
    return run;
}

__attribute__((target("sse2"))) INT EncodeRleLineSse2(BYTE *output, const BYTE *input,
                                                      INT length)
{
    BYTE *out = output;
    INT i = 0;
    // Sixteen bytes at a time while byte i + 16 is inside the line: bit k of ends says that
    // byte i + k differs from byte i + k + 1, so a piece ends there.
    while (i + 17 <= length) {
        const __m128i block = _mm_loadu_si128((const __m128i *)(input + i));
        const unsigned ends =
            ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(
                block, _mm_loadu_si128((const __m128i *)(input + i + 1)))) & 0xFFFF;
        if (ends == 0xFFFF) {
            // Sixteen pieces of one byte: as they are, unless one is 0xC0 or above.
            const unsigned high =
                (unsigned)_mm_movemask_epi8(_mm_and_si128(block, _mm_add_epi8(block, block)));
            if (high == 0) {
                _mm_storeu_si128((__m128i *)out, block);
                out += 16;
            } else {
                for (int k = 0; k < 16; ++k)
                    out = Token(out, input[i + k], 1);
            }
            i += 16;
            continue;
        }
        if (ends == 0) {
            // More than 16 equal bytes, cut into pieces of 63.
            const BYTE v = input[i];
            const INT run = EqualRunSse2(input, i, length);
            i += run;
            out += EncodeLongRun(out, v, run);
            continue;
        }
        // The pieces that end in this block, one token each; one that goes on past the block
        // is taken up by the next, which starts with it.
        unsigned pos = 0;
        unsigned rest = ends;
        while (rest != 0) {
            const unsigned end = (unsigned)std::countr_zero(rest);
            out = Token(out, input[i + pos], end + 1 - pos);
            pos = end + 1;
            rest &= rest - 1;
        }
        i += (INT)pos;
    }
    // The last bytes (and any piece that began before them) by the eight-byte encoder.
    return EncodeRleLineFrom(output, input, length, i, (INT)(out - output));
}

INT EncodeRleLineBytes(BYTE *output, const BYTE *input, INT length)
{
    if (CpuHasSsse3())
        return EncodeRleLineSsse3(output, input, length);
    return CpuHasSse2() ? EncodeRleLineSse2(output, input, length)
                           : EncodeRleLine(output, input, length);
}
#else
INT EncodeRleLineSse2(BYTE *output, const BYTE *input, INT length)
{
    return EncodeRleLine(output, input, length);
}
INT EncodeRleLineSsse3(BYTE *output, const BYTE *input, INT length)
{
    return EncodeRleLine(output, input, length);
}
INT EncodeRleLineBytes(BYTE *output, const BYTE *input, INT length)
{
    return EncodeRleLine(output, input, length);
}
#endif
