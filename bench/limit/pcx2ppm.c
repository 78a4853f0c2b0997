/* pcx2ppm: a minimal PCX -> PPM converter, the yardstick of what a decoder can do on this
 * machine. One thread decodes, one writes (writer.h). Literals are found eight bytes at a
 * time, runs are filled inline with 16-byte stores, 24-bit lines are interleaved with
 * SSSE3 shuffles, palettes go through tables of 4-byte entries.
 *
 *   pcx2ppm IN.pcx OUT.ppm
 *
 * Layouts: 24-bit (3 planes of 8 bits), 256 colours (8 bits, the palette behind the
 * image), 16 colours (4 planes of 1 bit, the header palette), 1 bit (1 plane). The output
 * is netpbm's pcxtoppm's, byte for byte. A file that ends inside the image is an error. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <tmmintrin.h>
#include <unistd.h>

#include "writer.h"

#define SLACK 128 /* bytes every line buffer has behind its end for whole-word stores */

static void Fail(const char *what)
{
    fprintf(stderr, "pcx2ppm: %s\n", what);
    exit(1);
}

typedef struct {
    const uint8_t *p, *end;
    unsigned pending; /* of a run that went on past the end of the last line */
    uint8_t value;
    int fd, eof;
    uint8_t *buffer;
    size_t capacity, keep; /* keep: the bytes a line may take at most */
} Input;

/* Keeps at least in->keep bytes ahead of in->p while the file has them: a line is then
 * decoded from memory without a check for the end of the buffer. Reads of 1 MB. */
static void Refill(Input *in)
{
    if (in->eof || (size_t)(in->end - in->p) >= in->keep)
        return;
    const size_t left = (size_t)(in->end - in->p);
    memmove(in->buffer, in->p, left);
    size_t have = left;
    while (have < in->capacity) {
        ssize_t k = read(in->fd, in->buffer + have, in->capacity - have);
        if (k < 0)
            Fail("read error");
        if (k == 0) {
            in->eof = 1;
            break;
        }
        have += (size_t)k;
    }
    in->p = in->buffer;
    in->end = in->buffer + have;
}

static inline void Fill(uint8_t *o, uint8_t v, unsigned n)
{
    const __m128i vv = _mm_set1_epi8((char)v);
    for (unsigned k = 0; k < n; k += 16)
        _mm_storeu_si128((__m128i *)(o + k), vv);
}

/* Decodes n bytes (one scan line, every plane) into out, which has SLACK bytes behind. */
static void DecodeLine(Input *in, uint8_t *out, size_t n)
{
    uint8_t *o = out, *const oe = out + n;
    const uint8_t *p = in->p;
    if (in->pending) {
        unsigned k = in->pending < n ? in->pending : (unsigned)n;
        memset(o, in->value, k);
        o += k;
        in->pending -= k;
    }
    while (o < oe) {
        if (in->end - p >= 16) {
            uint64_t w;
            memcpy(&w, p, 8);
            const uint64_t runs = w & (w << 1) & 0x8080808080808080ull;
            memcpy(o, &w, 8);
            size_t literals = runs ? (size_t)__builtin_ctzll(runs) >> 3 : 8;
            if (literals > (size_t)(oe - o))
                literals = (size_t)(oe - o);
            o += literals;
            p += literals;
            if (runs == 0 || o == oe)
                continue;
            const unsigned count = p[0] & 0x3F;
            const uint8_t v = p[1];
            p += 2;
            const size_t room = (size_t)(oe - o);
            if (count <= room) {
                Fill(o, v, count);
                o += count;
            } else {
                memset(o, v, room);
                o = (uint8_t *)oe;
                in->pending = count - (unsigned)room;
                in->value = v;
            }
        } else {
            if (p >= in->end)
                Fail("the file ends inside the image");
            const uint8_t b = *p++;
            if (b < 0xC0) {
                *o++ = b;
                continue;
            }
            if (p >= in->end)
                Fail("the file ends inside the image");
            const uint8_t v = *p++;
            const unsigned count = b & 0x3F;
            const size_t room = (size_t)(oe - o);
            const unsigned k = count <= room ? count : (unsigned)room;
            memset(o, v, k);
            o += k;
            if (count > k) {
                in->pending = count - k;
                in->value = v;
            }
        }
    }
    in->p = p;
}

/* Byte k of each group of 48 output bytes comes from plane k % 3, pixel k / 3. */
static __m128i shuffle[3][3]; /* [output block][plane] */

static void MakeShuffles(void)
{
    for (int block = 0; block < 3; block++)
        for (int plane = 0; plane < 3; plane++) {
            int8_t m[16];
            for (int j = 0; j < 16; j++) {
                int k = 16 * block + j;
                m[j] = (int8_t)(k % 3 == plane ? k / 3 : -1);
            }
            shuffle[block][plane] = _mm_loadu_si128((const __m128i *)m);
        }
}

static void Interleave(uint8_t *out, const uint8_t *r, const uint8_t *g, const uint8_t *b,
                       size_t width)
{
    for (size_t x = 0; x < width; x += 16) {
        const __m128i vr = _mm_loadu_si128((const __m128i *)(r + x));
        const __m128i vg = _mm_loadu_si128((const __m128i *)(g + x));
        const __m128i vb = _mm_loadu_si128((const __m128i *)(b + x));
        for (int block = 0; block < 3; block++) {
            __m128i v = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(vr, shuffle[block][0]),
                             _mm_shuffle_epi8(vg, shuffle[block][1])),
                _mm_shuffle_epi8(vb, shuffle[block][2]));
            _mm_storeu_si128((__m128i *)(out + 3 * x + 16 * block), v);
        }
    }
}

/* Colour of index i as a 4-byte store: r, g, b and one byte the next pixel overwrites. */
static uint32_t colour[256];
/* Bit 7 - j of a byte to byte j of a word. */
static uint64_t spread[256];

static void LoadPalette(const uint8_t *rgb, int count)
{
    for (int i = 0; i < count; i++)
        colour[i] = rgb[3 * i] | (uint32_t)rgb[3 * i + 1] << 8 | (uint32_t)rgb[3 * i + 2] << 16;
    for (int v = 0; v < 256; v++) {
        uint64_t s = 0;
        for (int j = 0; j < 8; j++)
            if (v & (0x80 >> j))
                s |= 1ull << (8 * j);
        spread[v] = s;
    }
}

static inline void Indexed(uint8_t *out, const uint8_t *index, size_t width)
{
    for (size_t x = 0; x < width; x++)
        memcpy(out + 3 * x, &colour[index[x]], 4);
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: pcx2ppm IN.pcx OUT.ppm\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    if (st.st_size < 128)
        Fail("not a PCX file");
    const size_t size = (size_t)st.st_size;
    uint8_t h[128];
    if (pread(fd, h, 128, 0) != 128)
        Fail("read error");
    const unsigned bits = h[3], planes = h[65];
    const size_t width = (size_t)(h[8] | h[9] << 8) - (h[4] | h[5] << 8) + 1;
    const size_t height = (size_t)(h[10] | h[11] << 8) - (h[6] | h[7] << 8) + 1;
    const size_t bpl = h[66] | h[67] << 8;
    if (h[0] != 10 || h[2] != 1 || width > 65536 || height > 65536)
        Fail("not a run-length PCX file");
    enum { RGB, PAL256, PLANES4, BITS1 } kind;
    if (bits == 8 && planes == 3)
        kind = RGB;
    else if (bits == 8 && planes == 1)
        kind = PAL256;
    else if (bits == 1 && planes == 4)
        kind = PLANES4;
    else if (bits == 1 && planes == 1)
        kind = BITS1;
    else
        Fail("a layout this yardstick does not read");
    if (bpl * 8 < width * bits)
        Fail("lines shorter than the width");

    if (kind == PAL256) {
        uint8_t palette[769];
        if (size < 128 + 769 || pread(fd, palette, 769, (off_t)(size - 769)) != 769 ||
            palette[0] != 12)
            Fail("no 256-colour palette");
        LoadPalette(palette + 1, 256);
    } else if (kind == PLANES4) {
        LoadPalette(h + 16, 16);
    } else if (kind == BITS1) {
        /* pcxtoppm's reading: black and white, whatever the header palette says. */
        static const uint8_t bw[6] = {0, 0, 0, 255, 255, 255};
        LoadPalette(bw, 2);
    } else {
        MakeShuffles();
    }
    /* Eight pixels of a 1-bit byte, 24 bytes at once. */
    static uint8_t eight[256][24];
    if (kind == BITS1)
        for (int v = 0; v < 256; v++)
            for (int j = 0; j < 8; j++)
                memcpy(eight[v] + 3 * j, &colour[(v >> (7 - j)) & 1], 3);

    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) {
        perror(argv[2]);
        return 1;
    }
    const size_t lineBytes = bpl * planes;
    uint8_t *line = aligned_alloc(64, (lineBytes + SLACK + 63) / 64 * 64);
    const size_t rowBytes = 3 * width;
    Writer writer;
    WriterStart(&writer, out, rowBytes + SLACK > (1 << 20) ? rowBytes + SLACK : (1 << 20));
    char header[64];
    int headerBytes = snprintf(header, sizeof header, "P6\n%zu %zu\n255\n", width, height);
    memcpy(WriterReserve(&writer, (size_t)headerBytes), header, (size_t)headerBytes);
    WriterCommit(&writer, (size_t)headerBytes);

    Input in = {0};
    in.fd = fd;
    in.keep = 2 * lineBytes + 16; /* every byte a token of two, and a load of 16 */
    in.capacity = in.keep * 2 > (1 << 20) ? in.keep * 2 : (1 << 20);
    in.buffer = malloc(in.capacity);
    if (!in.buffer || lseek(fd, 128, SEEK_SET) != 128)
        Fail("cannot read the input");
    in.p = in.end = in.buffer;
    for (size_t y = 0; y < height; y++) {
        Refill(&in);
        DecodeLine(&in, line, lineBytes);
        uint8_t *o = WriterReserve(&writer, rowBytes + SLACK);
        switch (kind) {
        case RGB:
            Interleave(o, line, line + bpl, line + 2 * bpl, width);
            break;
        case PAL256:
            Indexed(o, line, width);
            break;
        case PLANES4:
            for (size_t j = 0; j < (width + 7) / 8; j++) {
                const uint64_t i = spread[line[j]] | spread[line[bpl + j]] << 1 |
                                   spread[line[2 * bpl + j]] << 2 | spread[line[3 * bpl + j]] << 3;
                for (int k = 0; k < 8; k++)
                    memcpy(o + 24 * j + 3 * k, &colour[(i >> (8 * k)) & 0xFF], 4);
            }
            break;
        case BITS1:
            for (size_t j = 0; j < (width + 7) / 8; j++)
                memcpy(o + 24 * j, eight[line[j]], 24);
            break;
        }
        WriterCommit(&writer, rowBytes);
    }
    if (WriterFinish(&writer) != 0 || close(out) != 0)
        Fail("write error");
    return 0;
}
