// The filters are written so that the compiler vectorises each one: every output byte
// depends on the input rows only, never on another output byte.
#include "tools/q32pcx/formats/png/png_filter.h"

#include <cstring>

namespace {

// |v| of a byte taken as signed, the measure of the adaptive choice.
inline unsigned Magnitude(uint8_t v)
{
    return v < 128 ? v : 256u - v;
}

uint64_t FilterSub(const uint8_t *__restrict row, size_t n, int bpp, uint8_t *__restrict out)
{
    uint64_t sum = 0;
    size_t lead = (size_t)bpp < n ? (size_t)bpp : n;
    for (size_t i = 0; i < lead; ++i) {
        out[i] = row[i];
        sum += Magnitude(out[i]);
    }
    for (size_t i = lead; i < n; ++i) {
        out[i] = (uint8_t)(row[i] - row[i - bpp]);
        sum += Magnitude(out[i]);
    }
    return sum;
}

uint64_t FilterUp(const uint8_t *__restrict row, const uint8_t *__restrict prior, size_t n,
                  uint8_t *__restrict out)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        out[i] = (uint8_t)(row[i] - prior[i]);
        sum += Magnitude(out[i]);
    }
    return sum;
}

uint64_t FilterAverage(const uint8_t *__restrict row, const uint8_t *__restrict prior, size_t n,
                       int bpp, uint8_t *__restrict out)
{
    uint64_t sum = 0;
    size_t lead = (size_t)bpp < n ? (size_t)bpp : n;
    for (size_t i = 0; i < lead; ++i) {
        out[i] = (uint8_t)(row[i] - (prior[i] >> 1));
        sum += Magnitude(out[i]);
    }
    for (size_t i = lead; i < n; ++i) {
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

uint64_t FilterPaeth(const uint8_t *__restrict row, const uint8_t *__restrict prior, size_t n,
                     int bpp, uint8_t *__restrict out)
{
    uint64_t sum = 0;
    size_t lead = (size_t)bpp < n ? (size_t)bpp : n;
    for (size_t i = 0; i < lead; ++i) {  // a = c = 0: the predictor is b
        out[i] = (uint8_t)(row[i] - prior[i]);
        sum += Magnitude(out[i]);
    }
    for (size_t i = lead; i < n; ++i) {
        out[i] = (uint8_t)(row[i] - Paeth(row[i - bpp], prior[i], prior[i - bpp]));
        sum += Magnitude(out[i]);
    }
    return sum;
}

uint64_t SumNone(const uint8_t *row, size_t n)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += Magnitude(row[i]);
    return sum;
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
    uint64_t sums[5];
    sums[pngFilterNone] = SumNone(row, rowBytes);
    sums[pngFilterSub] = FilterSub(row, rowBytes, bpp, filtered[0]);
    sums[pngFilterUp] = FilterUp(row, above, rowBytes, filtered[1]);
    sums[pngFilterAverage] = FilterAverage(row, above, rowBytes, bpp, filtered[2]);
    sums[pngFilterPaeth] = FilterPaeth(row, above, rowBytes, bpp, filtered[3]);
    int best = pngFilterNone;
    for (int type = pngFilterSub; type <= pngFilterPaeth; ++type)
        if (sums[type] < sums[best])
            best = type;
    out[0] = (uint8_t)best;
    memcpy(out + 1, best == pngFilterNone ? row : filtered[best - 1], rowBytes);
}
