// The filters are written so that the compiler vectorises each one: every output byte
// depends on the input rows only, never on another output byte. With SSE2 the five are
// made in one pass, sixteen bytes at a time, their sums by psadbw; a long row is measured
// on a sample in that pass's way, and then only its chosen filter is made.
#include "tools/q32pcx/formats/png/png_filter.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// From this length on, a row below another is measured on half of its bytes (every
// other block of sixteen) and only the chosen filter is made: on 4000 x 4000 screens
// and photographs a choice as good (the files within 0.3 %), at a fifth less of the
// filters' work. Shorter rows are cheap to measure whole.
constexpr size_t sampledRowBytes = 1024;

// |v| of a byte taken as signed, the measure of the adaptive choice.
inline unsigned Magnitude(uint8_t v)
{
    return v < 128 ? v : 256u - v;
}

// Each filter makes bytes [from, n) of its row; below bpp there is no pixel to the left.
uint64_t FilterSub(const uint8_t *__restrict row, size_t from, size_t n, int bpp,
                   uint8_t *__restrict out)
{
    uint64_t sum = 0;
    size_t lead = (size_t)bpp < n ? (size_t)bpp : n;
    for (size_t i = from; i < lead; ++i) {
        out[i] = row[i];
        sum += Magnitude(out[i]);
    }
    for (size_t i = from > lead ? from : lead; i < n; ++i) {
        out[i] = (uint8_t)(row[i] - row[i - bpp]);
        sum += Magnitude(out[i]);
    }
    return sum;
}

uint64_t FilterUp(const uint8_t *__restrict row, const uint8_t *__restrict prior, size_t from,
                  size_t n, uint8_t *__restrict out)
{
    uint64_t sum = 0;
    for (size_t i = from; i < n; ++i) {
        out[i] = (uint8_t)(row[i] - prior[i]);
        sum += Magnitude(out[i]);
    }
    return sum;
}

uint64_t FilterAverage(const uint8_t *__restrict row, const uint8_t *__restrict prior,
                       size_t from, size_t n, int bpp, uint8_t *__restrict out)
{
    uint64_t sum = 0;
    size_t lead = (size_t)bpp < n ? (size_t)bpp : n;
    for (size_t i = from; i < lead; ++i) {
        out[i] = (uint8_t)(row[i] - (prior[i] >> 1));
        sum += Magnitude(out[i]);
    }
    for (size_t i = from > lead ? from : lead; i < n; ++i) {
        out[i] = (uint8_t)(row[i] - ((row[i - bpp] + prior[i]) >> 1));
        sum += Magnitude(out[i]);
    }
    return sum;
}

inline uint8_t Paeth(int a, int b, int c)
{
    int pa = b - c < 0 ? c - b : b - c;
    int pb = a - c < 0 ? c - a : a - c;
    int pc = a + b - 2 * c < 0 ? 2 * c - a - b : a + b - 2 * c;
    int bc = pb <= pc ? b : c;
    return (uint8_t)(pa <= pb && pa <= pc ? a : bc);
}

uint64_t FilterPaeth(const uint8_t *__restrict row, const uint8_t *__restrict prior,
                     size_t from, size_t n, int bpp, uint8_t *__restrict out)
{
    uint64_t sum = 0;
    size_t lead = (size_t)bpp < n ? (size_t)bpp : n;
    for (size_t i = from; i < lead; ++i) {  // a = c = 0: the predictor is b
        out[i] = (uint8_t)(row[i] - prior[i]);
        sum += Magnitude(out[i]);
    }
    for (size_t i = from > lead ? from : lead; i < n; ++i) {
        out[i] = (uint8_t)(row[i] - Paeth(row[i - bpp], prior[i], prior[i - bpp]));
        sum += Magnitude(out[i]);
    }
    return sum;
}

uint64_t SumNone(const uint8_t *row, size_t from, size_t n)
{
    uint64_t sum = 0;
    for (size_t i = from; i < n; ++i)
        sum += Magnitude(row[i]);
    return sum;
}

// One filter (not None) of bytes [from, n).
void FilterPlain(int type, const uint8_t *row, const uint8_t *prior, size_t from, size_t n,
                 int bpp, uint8_t *out)
{
    if (type == pngFilterSub)
        FilterSub(row, from, n, bpp, out);
    else if (type == pngFilterUp)
        FilterUp(row, prior, from, n, out);
    else if (type == pngFilterAverage)
        FilterAverage(row, prior, from, n, bpp, out);
    else
        FilterPaeth(row, prior, from, n, bpp, out);
}

// The five filters of bytes [from, n), their sums added to sums.
void FilterRange(const uint8_t *row, const uint8_t *prior, size_t from, size_t n, int bpp,
                 uint8_t *const filtered[4], uint64_t sums[5])
{
    sums[pngFilterNone] += SumNone(row, from, n);
    sums[pngFilterSub] += FilterSub(row, from, n, bpp, filtered[0]);
    sums[pngFilterUp] += FilterUp(row, prior, from, n, filtered[1]);
    sums[pngFilterAverage] += FilterAverage(row, prior, from, n, bpp, filtered[2]);
    sums[pngFilterPaeth] += FilterPaeth(row, prior, from, n, bpp, filtered[3]);
}

#ifdef __SSE2__
// |v| of sixteen bytes taken as signed, summed into the two halves of sum.
inline __m128i AddMagnitudes(__m128i sum, __m128i v)
{
    __m128i zero = _mm_setzero_si128();
    return _mm_add_epi64(sum, _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero));
}

inline uint64_t Total(__m128i sum)
{
    return (uint64_t)_mm_cvtsi128_si64(sum) + (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum));
}

// Paeth's predictor of eight pixels' bytes, widened to 16 bits.
inline __m128i PaethPredict16(__m128i a, __m128i b, __m128i c)
{
    __m128i zero = _mm_setzero_si128();
    __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
    __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
    __m128i abc = _mm_add_epi16(bc, ac);
    __m128i pc = _mm_max_epi16(abc, _mm_sub_epi16(zero, abc));
    __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    __m128i cOverB = _mm_cmpgt_epi16(pb, pc);  // b unless pb > pc
    __m128i bOrC = _mm_or_si128(_mm_andnot_si128(cOverB, b), _mm_and_si128(cOverB, c));
    return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}

// Paeth's predictor of sixteen bytes.
inline __m128i PaethPredict(__m128i a, __m128i b, __m128i c)
{
    __m128i zero = _mm_setzero_si128();
    __m128i low = PaethPredict16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                 _mm_unpacklo_epi8(c, zero));
    __m128i high = PaethPredict16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                  _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(low, high);
}

// (a + b) >> 1: the rounded-up mean less the bit it rounded.
inline __m128i MeanDown(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// The five filters and their sums, sixteen bytes a turn past the first pixel (the
// plain loops before and after): the same bytes and sums as the plain loops alone.
void FilterAllSse2(const uint8_t *row, const uint8_t *prior, size_t n, int bpp,
                   uint8_t *const filtered[4], uint64_t sums[5])
{
    size_t lead = (size_t)bpp < n ? (size_t)bpp : n;
    FilterRange(row, prior, 0, lead, bpp, filtered, sums);
    __m128i zero = _mm_setzero_si128();
    __m128i sNone = zero, sSub = zero, sUp = zero, sAverage = zero, sPaeth = zero;
    size_t i = lead;
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_loadu_si128((const __m128i *)(row + i));
        __m128i a = _mm_loadu_si128((const __m128i *)(row + i - bpp));
        __m128i b = _mm_loadu_si128((const __m128i *)(prior + i));
        __m128i c = _mm_loadu_si128((const __m128i *)(prior + i - bpp));
        __m128i vSub = _mm_sub_epi8(x, a);
        __m128i vUp = _mm_sub_epi8(x, b);
        __m128i vAverage = _mm_sub_epi8(x, MeanDown(a, b));
        __m128i vPaeth = _mm_sub_epi8(x, PaethPredict(a, b, c));
        _mm_storeu_si128((__m128i *)(filtered[0] + i), vSub);
        _mm_storeu_si128((__m128i *)(filtered[1] + i), vUp);
        _mm_storeu_si128((__m128i *)(filtered[2] + i), vAverage);
        _mm_storeu_si128((__m128i *)(filtered[3] + i), vPaeth);
        sNone = AddMagnitudes(sNone, x);
        sSub = AddMagnitudes(sSub, vSub);
        sUp = AddMagnitudes(sUp, vUp);
        sAverage = AddMagnitudes(sAverage, vAverage);
        sPaeth = AddMagnitudes(sPaeth, vPaeth);
    }
    FilterRange(row, prior, i, n, bpp, filtered, sums);
    sums[pngFilterNone] += Total(sNone);
    sums[pngFilterSub] += Total(sSub);
    sums[pngFilterUp] += Total(sUp);
    sums[pngFilterAverage] += Total(sAverage);
    sums[pngFilterPaeth] += Total(sPaeth);
}

// The five filters' sums over every other block of sixteen bytes past the first pixel,
// nothing stored: the measure of a long row's choice, at half the cost of the whole.
void SampleSumsSse2(const uint8_t *row, const uint8_t *prior, size_t n, int bpp, uint64_t sums[5])
{
    size_t lead = (size_t)bpp < n ? (size_t)bpp : n;
    __m128i zero = _mm_setzero_si128();
    __m128i sNone = zero, sSub = zero, sUp = zero, sAverage = zero, sPaeth = zero;
    for (size_t i = lead; i + 16 <= n; i += 32) {
        __m128i x = _mm_loadu_si128((const __m128i *)(row + i));
        __m128i a = _mm_loadu_si128((const __m128i *)(row + i - bpp));
        __m128i b = _mm_loadu_si128((const __m128i *)(prior + i));
        __m128i c = _mm_loadu_si128((const __m128i *)(prior + i - bpp));
        sNone = AddMagnitudes(sNone, x);
        sSub = AddMagnitudes(sSub, _mm_sub_epi8(x, a));
        sUp = AddMagnitudes(sUp, _mm_sub_epi8(x, b));
        sAverage = AddMagnitudes(sAverage, _mm_sub_epi8(x, MeanDown(a, b)));
        sPaeth = AddMagnitudes(sPaeth, _mm_sub_epi8(x, PaethPredict(a, b, c)));
    }
    sums[pngFilterNone] = Total(sNone);
    sums[pngFilterSub] = Total(sSub);
    sums[pngFilterUp] = Total(sUp);
    sums[pngFilterAverage] = Total(sAverage);
    sums[pngFilterPaeth] = Total(sPaeth);
}

// One filter of the whole row into out, sixteen bytes a turn past the first pixel.
void FilterOneSse2(int type, const uint8_t *row, const uint8_t *prior, size_t n, int bpp,
                   uint8_t *out)
{
    if (type == pngFilterNone) {
        memcpy(out, row, n);
        return;
    }
    size_t lead = (size_t)bpp < n ? (size_t)bpp : n;
    size_t i = lead;
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_loadu_si128((const __m128i *)(row + i));
        __m128i a = _mm_loadu_si128((const __m128i *)(row + i - bpp));
        __m128i b = _mm_loadu_si128((const __m128i *)(prior + i));
        __m128i v;
        if (type == pngFilterSub) {
            v = _mm_sub_epi8(x, a);
        } else if (type == pngFilterUp) {
            v = _mm_sub_epi8(x, b);
        } else if (type == pngFilterAverage) {
            v = _mm_sub_epi8(x, MeanDown(a, b));
        } else {
            __m128i c = _mm_loadu_si128((const __m128i *)(prior + i - bpp));
            v = _mm_sub_epi8(x, PaethPredict(a, b, c));
        }
        _mm_storeu_si128((__m128i *)(out + i), v);
    }
    FilterPlain(type, row, prior, 0, lead, bpp, out);
    FilterPlain(type, row, prior, i, n, bpp, out);
}
#endif

// The filter of the smallest sum, the lower type on a tie.
int Smallest(const uint64_t sums[5])
{
    int best = pngFilterNone;
    for (int type = pngFilterSub; type <= pngFilterPaeth; ++type)
        if (sums[type] < sums[best])
            best = type;
    return best;
}

// The first row has zeros above it.
const uint8_t *PriorOrZeros(const uint8_t *prior, size_t n, uint8_t *zeros)
{
    if (prior)
        return prior;
    memset(zeros, 0, n);
    return zeros;
}

}  // namespace

void FilterPngRowAdaptive(const uint8_t *row, const uint8_t *prior, size_t rowBytes, int bpp,
                          uint8_t *scratch, uint8_t *out)
{
    // The zeros of a first row share out's room, which the chosen filter overwrites last.
    const uint8_t *above = PriorOrZeros(prior, rowBytes, out + 1);
    uint8_t *filtered[4] = {scratch, scratch + rowBytes, scratch + 2 * rowBytes,
                            scratch + 3 * rowBytes};
    uint64_t sums[5] = {};
#ifdef __SSE2__
    if (prior && rowBytes >= sampledRowBytes) {
        SampleSumsSse2(row, prior, rowBytes, bpp, sums);
        int chosen = Smallest(sums);
        out[0] = (uint8_t)chosen;
        FilterOneSse2(chosen, row, prior, rowBytes, bpp, out + 1);
        return;
    }
    FilterAllSse2(row, above, rowBytes, bpp, filtered, sums);
#else
    FilterRange(row, above, 0, rowBytes, bpp, filtered, sums);
#endif
    int best = Smallest(sums);
    out[0] = (uint8_t)best;
    memcpy(out + 1, best == pngFilterNone ? row : filtered[best - 1], rowBytes);
}
