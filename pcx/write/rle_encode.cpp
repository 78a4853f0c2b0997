// The run-length encoder of one plane-line. Each plane-line is encoded on its own,
// so every plane-line of a written file ends at the end of a token.
//
// Every maximal stretch of equal bytes is cut from its front into pieces of 63
// bytes (one token each); the rest, 1 to 62 bytes, is one more piece. A piece of
// two or more is always a run token, also for values below 0xC0 (01 01 -> C2 01);
// a single byte is itself below 0xC0, else C1 and the byte.
#include "pcx/read/read.h"
#include "pcx/write/write.h"

namespace {

constexpr INT longestRun = 63;

}  // namespace

INT EncodeRleLine(BYTE *output, const BYTE *input, INT length)
{
    INT total = 0;
    INT i = 0;
    while (i < length) {
        BYTE value = input[i];
        INT count = 1;
        while (count < longestRun && i + count < length && input[i + count] == value)
            count++;
        total += EncodeRleRun(value, (BYTE)count, output + total);
        i += count;
    }
    return total;
}
