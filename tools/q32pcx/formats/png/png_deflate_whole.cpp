/*
 * Deflates a buffer in one libdeflate call: the level is settled first, then that level's slot in
 * the calling thread's table is filled on first use.
 */
#include "tools/q32pcx/formats/png/png_deflate_whole.h"

#include <libdeflate.h>

#include <memory>

#include "tools/q32pcx/formats/png/png_deflate_estimate.h"

namespace {

constexpr int levels = 10;  // libdeflate's 0 to 9, as zlib's

struct Free {
    void operator()(libdeflate_compressor *compressor) const { libdeflate_free_compressor(compressor); }
};

using Deflater = std::unique_ptr<libdeflate_compressor, Free>;

Deflater *Kept()
{
    // One table per thread, as a libdeflate compressor must not serve two threads at once.
    thread_local Deflater kept[levels];
    return kept;
}

}  // namespace

bool DeflateWhole(const uint8_t *data, size_t length, int level, std::vector<uint8_t> *out)
{
    int ours = level <= 0 ? 0 : level >= 9 ? 9 : level;
    // On such data 6 becomes 7; 0 stays stored, and 9 is the last slot.
    if (ours > 0 && ours < 9 && PngMostlyRuns(data, length))
        ++ours;
    Deflater &compressor = Kept()[ours];
    if (!compressor)
        compressor.reset(libdeflate_alloc_compressor(ours));
    // The slot stays empty, so a later call at this level tries again.
    if (!compressor)
        return false;
    out->resize(libdeflate_deflate_compress_bound(compressor.get(), length));
    size_t written = libdeflate_deflate_compress(compressor.get(), data, length, out->data(), out->size());
    out->resize(written);  // never 0: the bound always fits
    return true;
}

void ReleaseWholeDeflaters()
{
    for (int i = 0; i < levels; ++i)
        Kept()[i].reset();
}
