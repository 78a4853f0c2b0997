// The 24-bit interleave: three plane-lines (red, green, blue) into pixels of three bytes.
//
// Two forms that give the same bytes: the scalar one, which every processor runs and which is
// the reference, and one with SSSE3 shuffles, sixteen pixels at a time, chosen at run time
// (cpuid) where the processor has it. The windows lane is 32-bit x86, where SSSE3 cannot be
// assumed. Both write exactly 3 x evenWidth bytes.
#include <cstdint>

#include "pcx/cpu.h"
#include "pcx/read/read.h"

#ifdef Q32_X86
#include <tmmintrin.h>
#endif

void InterleaveScalar(BYTE *line, const BYTE *planes, WORD bytesPerLine, DWORD evenWidth)
{
    const BYTE *plane1 = planes + bytesPerLine;
    const BYTE *plane2 = plane1 + bytesPerLine;
    for (DWORD j = 0; j < evenWidth; ++j) {
        line[3 * j] = planes[j];
        line[3 * j + 1] = plane1[j];
        line[3 * j + 2] = plane2[j];
    }
}

#ifdef Q32_X86

namespace {

// Byte k of each 48 output bytes is byte k / 3 of plane k % 3; -1 (0x80) leaves a zero that
// the other planes' shuffles fill.
constexpr int8_t Pick(int block, int plane, int j)
{
    return (16 * block + j) % 3 == plane ? (int8_t)((16 * block + j) / 3) : (int8_t)-1;
}

struct ShuffleTable {
    int8_t mask[3][3][16];  // [output block][plane]
};

constexpr ShuffleTable MakeShuffles()
{
    ShuffleTable t = {};
    for (int block = 0; block < 3; ++block)
        for (int plane = 0; plane < 3; ++plane)
            for (int j = 0; j < 16; ++j)
                t.mask[block][plane][j] = Pick(block, plane, j);
    return t;
}

alignas(16) constexpr ShuffleTable shuffles = MakeShuffles();

}  // namespace

__attribute__((target("ssse3"))) void InterleaveSsse3(BYTE *line, const BYTE *planes,
                                                      WORD bytesPerLine, DWORD evenWidth)
{
    const BYTE *plane1 = planes + bytesPerLine;
    const BYTE *plane2 = plane1 + bytesPerLine;
    __m128i m[3][3];
    for (int block = 0; block < 3; ++block)
        for (int plane = 0; plane < 3; ++plane)
            m[block][plane] = _mm_load_si128((const __m128i *)shuffles.mask[block][plane]);
    DWORD j = 0;
    for (; j + 16 <= evenWidth; j += 16) {
        const __m128i r = _mm_loadu_si128((const __m128i *)(planes + j));
        const __m128i g = _mm_loadu_si128((const __m128i *)(plane1 + j));
        const __m128i b = _mm_loadu_si128((const __m128i *)(plane2 + j));
        for (int block = 0; block < 3; ++block) {
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, m[block][0]),
                                                        _mm_shuffle_epi8(g, m[block][1])),
                                           _mm_shuffle_epi8(b, m[block][2]));
            _mm_storeu_si128((__m128i *)(line + 3 * j + 16 * block), v);
        }
    }
    for (; j < evenWidth; ++j) {
        line[3 * j] = planes[j];
        line[3 * j + 1] = plane1[j];
        line[3 * j + 2] = plane2[j];
    }
}

void Interleave(BYTE *line, const BYTE *planes, WORD bytesPerLine, DWORD evenWidth)
{
    if (CpuHasSsse3())
        InterleaveSsse3(line, planes, bytesPerLine, evenWidth);
    else
        InterleaveScalar(line, planes, bytesPerLine, evenWidth);
}

#else

void InterleaveSsse3(BYTE *line, const BYTE *planes, WORD bytesPerLine, DWORD evenWidth)
{
    InterleaveScalar(line, planes, bytesPerLine, evenWidth);
}

void Interleave(BYTE *line, const BYTE *planes, WORD bytesPerLine, DWORD evenWidth)
{
    InterleaveScalar(line, planes, bytesPerLine, evenWidth);
}

#endif
