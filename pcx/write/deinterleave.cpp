// The 24-bit de-interleave: pixels of three bytes into three plane-lines (red, green, blue).
//
// Two forms that give the same bytes: the scalar one, which every processor runs and which is
// the reference, and one with SSSE3 shuffles, sixteen pixels at a time, chosen at run time
// (cpuid) where the processor has it. The windows lane is 32-bit x86, where SSSE3 cannot be
// assumed. Both read exactly 3 x width bytes and write width bytes of each plane.
#include <cstdint>

#include "pcx/cpu.h"
#include "pcx/write/write.h"

#ifdef Q32_X86
#include <tmmintrin.h>
#endif

void DeinterleaveScalar(BYTE *planes, DWORD planeStride, const BYTE *line, DWORD width)
{
    BYTE *plane1 = planes + planeStride;
    BYTE *plane2 = plane1 + planeStride;
    for (DWORD i = 0; i < width; ++i) {
        planes[i] = line[3 * i];
        plane1[i] = line[3 * i + 1];
        plane2[i] = line[3 * i + 2];
    }
}

#ifdef Q32_X86

namespace {

// Byte j of plane p is byte 3j + p of each 48 input bytes; the shuffle of input block b takes
// the bytes that lie in it and leaves -1 (0x80, a zero) for the other blocks' shuffles to fill.
constexpr int8_t Pick(int block, int plane, int j)
{
    return 3 * j + plane >= 16 * block && 3 * j + plane < 16 * (block + 1)
               ? (int8_t)(3 * j + plane - 16 * block)
               : (int8_t)-1;
}

struct ShuffleTable {
    int8_t mask[3][3][16];  // [plane][input block]
};

constexpr ShuffleTable MakeShuffles()
{
    ShuffleTable t = {};
    for (int plane = 0; plane < 3; ++plane)
        for (int block = 0; block < 3; ++block)
            for (int j = 0; j < 16; ++j)
                t.mask[plane][block][j] = Pick(block, plane, j);
    return t;
}

alignas(16) constexpr ShuffleTable shuffles = MakeShuffles();

}  // namespace

__attribute__((target("ssse3"))) void DeinterleaveSsse3(BYTE *planes, DWORD planeStride,
                                                        const BYTE *line, DWORD width)
{
    BYTE *plane1 = planes + planeStride;
    BYTE *plane2 = plane1 + planeStride;
    BYTE *out[3] = {planes, plane1, plane2};
    __m128i m[3][3];
    for (int plane = 0; plane < 3; ++plane)
        for (int block = 0; block < 3; ++block)
            m[plane][block] = _mm_load_si128((const __m128i *)shuffles.mask[plane][block]);
    DWORD i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m128i a = _mm_loadu_si128((const __m128i *)(line + 3 * i));
        const __m128i b = _mm_loadu_si128((const __m128i *)(line + 3 * i + 16));
        const __m128i c = _mm_loadu_si128((const __m128i *)(line + 3 * i + 32));
        for (int plane = 0; plane < 3; ++plane) {
            const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, m[plane][0]),
                                                        _mm_shuffle_epi8(b, m[plane][1])),
                                           _mm_shuffle_epi8(c, m[plane][2]));
            _mm_storeu_si128((__m128i *)(out[plane] + i), v);
        }
    }
    for (; i < width; ++i) {
        planes[i] = line[3 * i];
        plane1[i] = line[3 * i + 1];
        plane2[i] = line[3 * i + 2];
    }
}

void Deinterleave(BYTE *planes, DWORD planeStride, const BYTE *line, DWORD width)
{
    if (CpuHasSsse3())
        DeinterleaveSsse3(planes, planeStride, line, width);
    else
        DeinterleaveScalar(planes, planeStride, line, width);
}

#else

void DeinterleaveSsse3(BYTE *planes, DWORD planeStride, const BYTE *line, DWORD width)
{
    DeinterleaveScalar(planes, planeStride, line, width);
}

void Deinterleave(BYTE *planes, DWORD planeStride, const BYTE *line, DWORD width)
{
    DeinterleaveScalar(planes, planeStride, line, width);
}

#endif
