// The run-length encoder of 8-bit plane-lines with SSSE3 shuffles: the tokens of
// rle_encode.cpp, byte for byte, without a branch per piece.
//
// A photo's plane-lines are mostly pieces of one or two bytes, a few of them 0xC0 or above,
// so that nearly every block of sixteen bytes holds pieces of several kinds. Of such a block,
// every piece that ends inside it becomes its token at once: each byte k gives the pair
// (C0 + the length of the piece that starts at k, the byte); the first of the pair is kept
// where a piece starts that is a run token (two or more bytes, or one of 0xC0 or above), the
// second wherever a piece starts, and the kept bytes are packed together eight at a time by
// a shuffle from a table of the 256 ways to keep bytes of eight. The piece that goes on past
// the block starts the next one. Blocks of sixteen single bytes below 0xC0 are copied, and
// runs longer than a block measured sixteen bytes at a time, as in the SSE2 form.
//
// The packing stores eight bytes at a time, behind the tokens too, so tokens are gathered
// in a small buffer of the encoder's own and reach the output in whole copies: nothing is
// stored behind the last token.
#include <bit>
#include <cstdint>
#include <cstring>

#include "pcx/cpu.h"
#include "pcx/write/write.h"

#ifdef Q32_X86
#include <tmmintrin.h>

namespace {

struct PackTable {
    uint8_t shuffle[256][8];  // for each mask of eight bytes, the kept bytes' places in order
    uint8_t count[256];       // how many it keeps
    uint16_t spread[256];     // bit k of the index moved to bit 2k
};

constexpr PackTable MakePackTable()
{
    PackTable t = {};
    for (int mask = 0; mask < 256; ++mask) {
        int kept = 0;
        for (int k = 0; k < 8; ++k) {
            if (mask >> k & 1)
                t.shuffle[mask][kept++] = (uint8_t)k;
            t.spread[mask] = (uint16_t)(t.spread[mask] | (mask >> k & 1) << (2 * k));
        }
        for (int k = kept; k < 8; ++k)
            t.shuffle[mask][k] = 0x80;  // a zero, stored behind the kept bytes
        t.count[mask] = (uint8_t)kept;
    }
    return t;
}

alignas(16) constexpr PackTable packTable = MakePackTable();

// Token bytes gathered before they are copied out; one block adds at most 32 of them, and
// the packing stores up to 8 past its last.
constexpr INT stageBytes = 256;

// The kept bytes of the low eight of pairs, at stage + fill; returns the new fill.
__attribute__((target("ssse3"))) inline INT Pack(BYTE *stage, INT fill, __m128i pairs,
                                                 unsigned mask)
{
    const __m128i order = _mm_loadl_epi64((const __m128i *)packTable.shuffle[mask]);
    _mm_storel_epi64((__m128i *)(stage + fill), _mm_shuffle_epi8(pairs, order));
    return fill + packTable.count[mask];
}

// For each byte of block, the index of the first byte at or after it that ends a piece
// (equal: 0xFF where a byte equals the next one); 0xFF where no piece ends in the block.
__attribute__((target("ssse3"))) inline __m128i NextEnds(__m128i equal)
{
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i ones = _mm_set1_epi8((char)0xFF);
    __m128i next = _mm_or_si128(lanes, equal);
    // The smallest from each byte on: shifted in from above, with 0xFF behind the block.
    next = _mm_min_epu8(next, _mm_alignr_epi8(ones, next, 1));
    next = _mm_min_epu8(next, _mm_alignr_epi8(ones, next, 2));
    next = _mm_min_epu8(next, _mm_alignr_epi8(ones, next, 4));
    return _mm_min_epu8(next, _mm_alignr_epi8(ones, next, 8));
}

}  // namespace

__attribute__((target("ssse3"))) INT EncodeRleLineSsse3(BYTE *output, const BYTE *input,
                                                        INT length)
{
    alignas(16) BYTE stage[stageBytes + 48];
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i runBase = _mm_set1_epi8((char)(runMarker + 1));
    INT fill = 0;
    INT total = 0;
    INT i = 0;
    // Sixteen bytes at a time while byte i + 16 is inside the line; i is always where a piece
    // starts.
    while (i + 17 <= length) {
        if (fill > stageBytes) {
            std::memcpy(output + total, stage, (size_t)fill);
            total += fill;
            fill = 0;
        }
        const __m128i block = _mm_loadu_si128((const __m128i *)(input + i));
        const __m128i equal =
            _mm_cmpeq_epi8(block, _mm_loadu_si128((const __m128i *)(input + i + 1)));
        // Bit k: byte i + k differs from byte i + k + 1, so a piece ends there.
        const unsigned ends = ~(unsigned)_mm_movemask_epi8(equal) & 0xFFFF;
        const unsigned high =
            (unsigned)_mm_movemask_epi8(_mm_and_si128(block, _mm_add_epi8(block, block)));
        if (ends == 0xFFFF && high == 0) {
            // Sixteen single bytes below 0xC0: the tokens are the bytes.
            _mm_storeu_si128((__m128i *)(stage + fill), block);
            fill += 16;
            i += 16;
            continue;
        }
        if (ends == 0) {
            // More than sixteen equal bytes, cut into pieces of 63.
            std::memcpy(output + total, stage, (size_t)fill);
            total += fill;
            fill = 0;
            const INT run = EqualRunSse2(input, i, length);
            total += EncodeLongRun(output + total, input[i], run);
            i += run;
            continue;
        }
        // The pieces that end in this block: they start at byte 0 and behind each end.
        const unsigned taken = (1u << std::bit_width(ends)) - 1;
        const unsigned starts = (ends << 1 | 1) & taken;
        const unsigned runs = starts & (~ends | high);  // two bytes or more, or 0xC0 and above
        const __m128i counts = _mm_add_epi8(_mm_sub_epi8(NextEnds(equal), lanes), runBase);
        const __m128i low = _mm_unpacklo_epi8(counts, block);
        const __m128i upper = _mm_unpackhi_epi8(counts, block);
        const unsigned keepLow =
            packTable.spread[runs & 0xFF] | (unsigned)packTable.spread[starts & 0xFF] << 1;
        const unsigned keepUpper =
            packTable.spread[runs >> 8] | (unsigned)packTable.spread[starts >> 8] << 1;
        fill = Pack(stage, fill, low, keepLow & 0xFF);
        fill = Pack(stage, fill, _mm_srli_si128(low, 8), keepLow >> 8);
        fill = Pack(stage, fill, upper, keepUpper & 0xFF);
        fill = Pack(stage, fill, _mm_srli_si128(upper, 8), keepUpper >> 8);
        i += std::bit_width(ends);
    }
    std::memcpy(output + total, stage, (size_t)fill);
    // The last bytes (and any piece that began before them) by the eight-byte encoder.
    return EncodeRleLineFrom(output, input, length, i, total + fill);
}

#endif
