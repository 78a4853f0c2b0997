/* ppm2pcx: a tuned PPM -> 24-bit PCX encoder, the yardstick of what an encoder can do on
 * this machine. Rows are read in large blocks, split into their three planes with SSSE3
 * shuffles; the end of each run is found as an SSE2 mask (16 bytes compared with the
 * run's value at once) and each run becomes one token without a branch; a thread of its
 * own writes the output (writer.h).
 *
 *   ppm2pcx IN.ppm OUT.pcx
 *
 * The output is the one `q32pcx convert --type truecolor24` writes, byte for byte: the
 * same header, plane-lines padded with 0xFF to an even length, each encoded on its own;
 * a stretch of equal bytes cut from its front into pieces of 63, a piece of two or more a
 * run token, a single byte itself when below 0xC0, else C1 and the byte. Only binary
 * PPM (P6) with a maximum of 255. */
#define _GNU_SOURCE
#include <emmintrin.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tmmintrin.h>
#include <unistd.h>

#include "writer.h"

#define SLACK 64 /* bytes behind every buffer for whole-block loads and stores */

static void Fail(const char *what)
{
    fprintf(stderr, "ppm2pcx: %s\n", what);
    exit(1);
}

static int Number(FILE *f)
{
    int c = getc(f);
    for (;;) {
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = getc(f);
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            c = getc(f);
        else
            break;
    }
    if (c < '0' || c > '9')
        Fail("not a binary PPM file");
    long n = 0;
    while (c >= '0' && c <= '9' && n < 1000000)
        n = 10 * n + (c - '0'), c = getc(f);
    return (int)n; /* the one whitespace byte after the last number is taken by getc */
}

/* One token: a run of len (1 to 63) bytes of v. A single byte below 0xC0 stands for
 * itself; every other piece is C0 + len, v. Stored without a branch. */
static inline uint8_t *Token(uint8_t *o, uint8_t v, unsigned len)
{
    const unsigned token = len > 1 || v >= 0xC0;
    o[0] = (uint8_t)(v ^ ((v ^ (0xC0 | len)) & -token));
    o[1] = v;
    return o + 1 + token;
}

/* Encodes n bytes of s (readable up to 32 bytes behind n) into o; returns the bytes.
 * Sixteen bytes at a time: bit k of `ends` says that byte k differs from byte k + 1, so
 * a run ends there; the runs of the block are then walked in that mask, one token each.
 * A run longer than the block is measured sixteen bytes at a time against its value. */
static size_t Encode(uint8_t *o, const uint8_t *s, size_t n)
{
    uint8_t *const start = o;
    size_t i = 0;
    while (i < n) {
        const __m128i block = _mm_loadu_si128((const __m128i *)(s + i));
        unsigned ends = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(
                            block, _mm_loadu_si128((const __m128i *)(s + i + 1)))) & 0xFFFF;
        if (n - i <= 16)
            ends = (ends | 1u << (n - i - 1)) & ((2u << (n - i - 1)) - 1);
        if (ends == 0xFFFF) {
            /* Sixteen single bytes: copied as they are unless one is 0xC0 or above. */
            const unsigned high = (unsigned)_mm_movemask_epi8(
                _mm_and_si128(block, _mm_add_epi8(block, block)));
            if (high == 0) {
                _mm_storeu_si128((__m128i *)o, block);
                o += 16;
                i += 16;
                continue;
            }
        }
        if (ends == 0) {
            /* A run of more than 16: its length, then pieces of 63. */
            const uint8_t v = s[i];
            const __m128i vv = _mm_set1_epi8((char)v);
            size_t run = 16;
            for (;;) {
                const unsigned differ =
                    ~(unsigned)_mm_movemask_epi8(
                        _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(s + i + run)), vv)) &
                    0xFFFF;
                if (differ) {
                    run += (size_t)__builtin_ctz(differ);
                    break;
                }
                run += 16;
                if (i + run >= n)
                    break;
            }
            if (run > n - i)
                run = n - i;
            i += run;
            for (; run > 63; run -= 63)
                o = Token(o, v, 63);
            o = Token(o, v, (unsigned)run);
            continue;
        }
        /* The runs that end in this block; one that goes on past it is taken up by the
         * next block, which starts with it. */
        unsigned pos = 0;
        while (ends) {
            const unsigned end = (unsigned)__builtin_ctz(ends);
            o = Token(o, s[i + pos], end + 1 - pos);
            pos = end + 1;
            ends &= ends - 1;
        }
        i += pos;
    }
    return (size_t)(o - start);
}

/* Byte j of plane p's 16 bytes is byte 3j + p of 48 input bytes, in block (3j + p) / 16. */
static __m128i gather[3][3]; /* [plane][input block] */

static void MakeShuffles(void)
{
    for (int plane = 0; plane < 3; plane++)
        for (int block = 0; block < 3; block++) {
            int8_t m[16];
            for (int j = 0; j < 16; j++) {
                int k = 3 * j + plane;
                m[j] = (int8_t)(k / 16 == block ? k % 16 : -1);
            }
            gather[plane][block] = _mm_loadu_si128((const __m128i *)m);
        }
}

static void SplitPlanes(uint8_t *r, uint8_t *g, uint8_t *b, const uint8_t *rgb, size_t width)
{
    uint8_t *planes[3] = {r, g, b};
    for (size_t x = 0; x < width; x += 16) {
        const __m128i in0 = _mm_loadu_si128((const __m128i *)(rgb + 3 * x));
        const __m128i in1 = _mm_loadu_si128((const __m128i *)(rgb + 3 * x + 16));
        const __m128i in2 = _mm_loadu_si128((const __m128i *)(rgb + 3 * x + 32));
        for (int p = 0; p < 3; p++) {
            __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in0, gather[p][0]),
                                                  _mm_shuffle_epi8(in1, gather[p][1])),
                                     _mm_shuffle_epi8(in2, gather[p][2]));
            _mm_storeu_si128((__m128i *)(planes[p] + x), v);
        }
    }
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: ppm2pcx IN.ppm OUT.pcx\n");
        return 2;
    }
    FILE *in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    if (getc(in) != 'P' || getc(in) != '6')
        Fail("not a binary PPM file");
    const int width = Number(in), height = Number(in), maxval = Number(in);
    if (width < 1 || height < 1 || width > 65535 || height > 65535 || maxval != 255)
        Fail("a size or maximum this yardstick does not take");
    MakeShuffles();

    const size_t rowBytes = 3 * (size_t)width;
    const size_t bpl = ((size_t)width + 1) / 2 * 2;
    size_t rowsPerRead = (1u << 20) / rowBytes;
    if (rowsPerRead < 1)
        rowsPerRead = 1;
    uint8_t *rows = malloc(rowsPerRead * rowBytes + SLACK);
    uint8_t *plane = malloc(3 * (bpl + SLACK));
    if (!rows || !plane)
        Fail("out of memory");
    uint8_t *planes[3] = {plane, plane + bpl + SLACK, plane + 2 * (bpl + SLACK)};

    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        perror(argv[2]);
        return 1;
    }
    Writer writer;
    const size_t worstRow = 3 * 2 * bpl;
    WriterStart(&writer, out, worstRow > (1 << 20) ? worstRow : (1 << 20));

    uint8_t *h = WriterReserve(&writer, 128);
    memset(h, 0, 128);
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8;
    h[8] = (uint8_t)(width - 1), h[9] = (uint8_t)((width - 1) >> 8);
    h[10] = (uint8_t)(height - 1), h[11] = (uint8_t)((height - 1) >> 8);
    h[12] = 72, h[14] = 72;
    h[65] = 3;
    h[66] = (uint8_t)bpl, h[67] = (uint8_t)(bpl >> 8);
    h[68] = 1;
    h[70] = 0x00, h[71] = 0x04; /* 1024 x 768 */
    h[72] = 0x00, h[73] = 0x03;
    WriterCommit(&writer, 128);

    for (size_t y = 0; y < (size_t)height;) {
        size_t n = (size_t)height - y < rowsPerRead ? (size_t)height - y : rowsPerRead;
        if (fread(rows, rowBytes, n, in) != n)
            Fail("the file ends early");
        for (size_t r = 0; r < n; r++) {
            SplitPlanes(planes[0], planes[1], planes[2], rows + r * rowBytes, (size_t)width);
            uint8_t *o = WriterReserve(&writer, worstRow);
            size_t written = 0;
            for (int p = 0; p < 3; p++) {
                planes[p][width] = 0xFF; /* the pad of an odd width */
                written += Encode(o + written, planes[p], bpl);
            }
            WriterCommit(&writer, written);
        }
        y += n;
    }
    if (WriterFinish(&writer) != 0 || close(out) != 0)
        Fail("write error");
    return 0;
}
