#include "tools/q32pcx/convert/quantize.h"

#include <algorithm>
#include <cmath>
#include <memory>

#ifdef Q32PCX_WITH_IMAGEQUANT
#include <libimagequant.h>
#endif

#include "tools/q32pcx/convert/quantize_platform.h"

// ---- the histogram -------------------------------------------------------------------------

namespace {

// log2 of the table's slots: a power of two of at least twice the entries, so that the
// table never fills beyond half.
int SlotBits(int maxEntries)
{
    int bits = 1;
    while ((1 << bits) < 2 * maxEntries)
        ++bits;
    return bits;
}

}  // namespace

ColourHistogram::ColourHistogram(int maxEntries)
    : maxEntries_(std::max(maxEntries, 8)), slotBits_(SlotBits(maxEntries_)),
      keys_((size_t)1 << slotBits_, 0), counts_(keys_.size(), 0) {}

uint32_t ColourHistogram::Rounded(uint32_t colour) const
{
    if (droppedBits_ == 0)
        return colour;
    // The kept bits scaled back to 0–255, so that the top level is 255 again.
    uint32_t top = (1u << (8 - droppedBits_)) - 1, result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t kept = (colour >> shift & 0xFF) >> droppedBits_;
        result |= (kept * 255 + top / 2) / top << shift;
    }
    return result;
}

void ColourHistogram::Add(uint32_t colour, uint32_t pixels)
{
    for (;;) {
        uint32_t key = Rounded(colour) + 1;
        size_t mask = keys_.size() - 1;
        size_t slot = (key * 2654435761u) >> (32 - slotBits_);  // the product's top bits
        while (keys_[slot] && keys_[slot] != key)
            slot = (slot + 1) & mask;
        if (keys_[slot]) {
            counts_[slot] = counts_[slot] > UINT32_MAX - pixels ? UINT32_MAX : counts_[slot] + pixels;
            return;
        }
        if (count_ < maxEntries_) {
            keys_[slot] = key;
            counts_[slot] = pixels;
            ++count_;
            return;
        }
        DropOneBit();
    }
}

void ColourHistogram::DropOneBit()
{
    std::vector<uint32_t> keys(keys_.size(), 0), counts(keys_.size(), 0);
    keys.swap(keys_);
    counts.swap(counts_);
    count_ = 0;
    ++droppedBits_;  // at 7 bits dropped 8 colours are left, so this ends
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i])
            Add(keys[i] - 1, counts[i]);
}

void ColourHistogram::AddRow(const uint8_t *rgb, int width)
{
    // A run of one colour is one look-up.
    int x = 0;
    while (x < width) {
        uint32_t colour = (uint32_t)rgb[3 * x] << 16 | (uint32_t)rgb[3 * x + 1] << 8 | rgb[3 * x + 2];
        int end = x + 1;
        while (end < width && rgb[3 * end] == rgb[3 * x] && rgb[3 * end + 1] == rgb[3 * x + 1] &&
               rgb[3 * end + 2] == rgb[3 * x + 2])
            ++end;
        Add(colour, (uint32_t)(end - x));
        x = end;
    }
}

// ---- the palette ---------------------------------------------------------------------------

namespace {

// The image's own colours, in ascending order of 0xRRGGBB so that the result does not
// depend on the histogram's layout.
void TakeImageColours(const ColourHistogram &histogram, ChosenPalette *chosen)
{
    std::vector<uint32_t> colours;
    histogram.ForEach([&](uint32_t colour, uint32_t) { colours.push_back(colour); });
    std::sort(colours.begin(), colours.end());
    Palette *palette = &chosen->palette;
    palette->count = (int)colours.size();
    for (size_t i = 0; i < colours.size(); ++i) {
        palette->rgb[3 * i] = (uint8_t)(colours[i] >> 16);
        palette->rgb[3 * i + 1] = (uint8_t)(colours[i] >> 8);
        palette->rgb[3 * i + 2] = (uint8_t)colours[i];
    }
    chosen->imageColours = true;
}

#ifdef Q32PCX_WITH_IMAGEQUANT
struct LiqFree {
    void operator()(liq_attr *attr) const { liq_attr_destroy(attr); }
    void operator()(liq_histogram *histogram) const { liq_histogram_destroy(histogram); }
    void operator()(liq_result *result) const { liq_result_destroy(result); }
};

// libimagequant sizes its colour table from the first batch of colours as though the batch
// were an image of n × n pixels, and takes that memory in one piece: n² / 6 colours of 8
// bytes, 645 MB for 22,000 colours, more than a 32-bit process has in one block, and from
// 46,341 colours n² overflows. A first batch of √(6 N) colours sizes it for the N there
// are; the rest follow in a second.
bool AddColours(liq_histogram *histogram, liq_attr *attr,
                const std::vector<liq_histogram_entry> &entries)
{
    const size_t total = entries.size();
    if (total == 0)
        return false;
    size_t first = std::min(total, (size_t)std::ceil(std::sqrt(6.0 * (double)total)));
    if (liq_histogram_add_colors(histogram, attr, entries.data(), (int)first, 0) != LIQ_OK)
        return false;
    return first == total || liq_histogram_add_colors(histogram, attr, entries.data() + first,
                                                      (int)(total - first), 0) == LIQ_OK;
}

#endif

}  // namespace

bool QuantizerAvailable()
{
#ifdef Q32PCX_WITH_IMAGEQUANT
    return true;
#else
    return false;
#endif
}

bool ChoosePalette(const ColourHistogram &histogram, int maxColors, ChosenPalette *chosen,
                   FileFailure *failure, int speed)
{
    *chosen = ChosenPalette{};
    if (histogram.exact() && histogram.count() <= maxColors) {
        TakeImageColours(histogram, chosen);
        return true;
    }
#ifdef Q32PCX_WITH_IMAGEQUANT
    OneQuantizerThread();
    std::unique_ptr<liq_attr, LiqFree> attr(liq_attr_create());
    if (!attr)
        return FailInput(failure, "the quantizer is out of memory");
    std::unique_ptr<liq_histogram, LiqFree> liqHistogram(liq_histogram_create(attr.get()));
    if (!liqHistogram || liq_set_max_colors(attr.get(), maxColors) != LIQ_OK ||
        liq_set_speed(attr.get(), speed) != LIQ_OK)
        return FailInput(failure, "the quantizer cannot be set up");
    std::vector<liq_histogram_entry> entries;
    entries.reserve((size_t)histogram.count());
    histogram.ForEach([&](uint32_t colour, uint32_t pixels) {
        liq_histogram_entry entry;
        entry.color = liq_color{(unsigned char)(colour >> 16), (unsigned char)(colour >> 8),
                                (unsigned char)colour, 255};
        entry.count = pixels;
        entries.push_back(entry);
    });
    if (!AddColours(liqHistogram.get(), attr.get(), entries))
        return FailInput(failure, "the quantizer cannot take the image's colours");
    entries = {};
    liq_result *raw = nullptr;
    liq_error status = liq_histogram_quantize(liqHistogram.get(), attr.get(), &raw);
    std::unique_ptr<liq_result, LiqFree> result(raw);
    if (status != LIQ_OK || !result)
        return FailInput(failure, "the quantizer failed (libimagequant error " +
                                      std::to_string((int)status) + ")");
    const liq_palette *found = liq_get_palette(result.get());
    Palette *palette = &chosen->palette;
    palette->count = (int)std::min<unsigned>(found->count, (unsigned)maxColors);
    for (int i = 0; i < palette->count; ++i) {
        palette->rgb[3 * i] = found->entries[i].r;
        palette->rgb[3 * i + 1] = found->entries[i].g;
        palette->rgb[3 * i + 2] = found->entries[i].b;
    }
    if (palette->count == 0)
        FailInput(failure, "the quantizer chose no colour");
    return palette->count > 0;
#else
    (void)maxColors;
    (void)speed;
    FailInput(failure, "colour quantization is not available in this build (no libimagequant)");
    return false;
#endif
}
