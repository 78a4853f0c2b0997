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
// eight bytes with the run's value at once.
#include <bit>
#include <cstdint>
#include <cstring>

#include "pcx/write/write.h"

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

INT EncodeRleLine(BYTE *output, const BYTE *input, INT length)
{
    INT total = 0;
    INT i = 0;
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
