#include "tools/q32pcx/formats/png/png_data.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

#include "tools/q32pcx/formats/png/png_deflate_estimate.h"
#include "tools/q32pcx/formats/png/png_deflate_whole.h"
#include "tools/q32pcx/formats/png/png_filter.h"

namespace {

constexpr size_t windowBytes = 32768;  // deflate's reach back

struct Deflated {
    std::vector<uint8_t> bytes;
    bool outOfMemory = false;
};

// Raw deflate of data, primed with dictionary, ended by a sync flush (the stream goes
// on in the next band) or, for the last band, as the final block.
Deflated Deflate(const uint8_t *data, size_t length, const uint8_t *dictionary,
                 size_t dictionaryBytes, int level, int strategy, bool last,
                 const PngDataSettings &settings)
{
    Deflated result;
    z_stream stream{};
    stream.zalloc = settings.allocate;
    stream.zfree = settings.release;
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) {
        result.outOfMemory = true;
        return result;
    }
    if (dictionaryBytes &&
        deflateSetDictionary(&stream, dictionary, (uInt)dictionaryBytes) != Z_OK) {
        deflateEnd(&stream);
        result.outOfMemory = true;
        return result;
    }
    // Room for an eighth of the data to start with (a screen's band needs a hundredth,
    // a photograph's half): grown as needed, so little is cleared that is never used.
    result.bytes.resize(std::min<size_t>(deflateBound(&stream, (uLong)length), length / 8) + 4096);
    stream.next_in = (Bytef *)data;
    stream.avail_in = (uInt)length;
    int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        size_t written = stream.total_out;
        if (written == result.bytes.size())
            result.bytes.resize(result.bytes.size() * 2);
        stream.next_out = result.bytes.data() + written;
        stream.avail_out = (uInt)(result.bytes.size() - written);
        int status = deflate(&stream, flush);
        if (status == Z_STREAM_ERROR || status == Z_MEM_ERROR) {
            result.outOfMemory = true;
            break;
        }
        // A sync flush is complete once zlib leaves room in the output.
        if (last ? status == Z_STREAM_END : stream.avail_out != 0)
            break;
    }
    result.bytes.resize(stream.total_out);
    deflateEnd(&stream);
    return result;
}

}  // namespace

int PngDataThreads()
{
    unsigned processors = std::thread::hardware_concurrency();
    return processors < 2 ? 0 : (int)std::min(processors, 8u);
}

struct PngDataEncoder::Band {
    std::vector<uint8_t> raw;  // contextRows rows before the band, then its own rows
    size_t contextRows = 0;
    size_t rows = 0;
    bool fromTop = false;  // the context starts at the image's first row
    bool last = false;
    // Results, read once done is set (under the mutex).
    std::vector<uint8_t> out;
    uint32_t adler = 1;
    size_t dataBytes = 0;
    bool outOfMemory = false;
    bool done = false;
};

PngDataEncoder::PngDataEncoder(size_t rowBytes, const PngDataSettings &settings, Sink sink)
    : rowBytes_(rowBytes), settings_(settings), sink_(std::move(sink))
{
    size_t stride = rowBytes_ + 1;
    contextRows_ = (windowBytes + stride - 1) / stride + 1;
    bandRows_ = std::max<size_t>(1, (settings_.bandBytes + stride - 1) / stride);
    filling_ = NextBand();
}

PngDataEncoder::~PngDataEncoder()
{
    StopWorkers();
}

// The next band, which starts with the rows before it that its dictionary and its first
// filter take from the band being filled (copied before that one is handed over).
std::unique_ptr<PngDataEncoder::Band> PngDataEncoder::NextBand() const
{
    auto band = std::make_unique<Band>();
    size_t context = (size_t)std::min<uint64_t>(rowsSoFar_, contextRows_);
    band->fromTop = context == rowsSoFar_;
    band->contextRows = context;
    band->raw.reserve((context + bandRows_) * rowBytes_);
    if (context) {
        const Band &previous = *filling_;
        size_t previousRows = previous.contextRows + previous.rows;
        band->raw.assign(previous.raw.begin() + (previousRows - context) * rowBytes_,
                         previous.raw.end());
    }
    return band;
}

bool PngDataEncoder::AddRow(const uint8_t *row)
{
    if (failed_)
        return false;
    if (filling_->rows == bandRows_) {
        std::unique_ptr<Band> next = NextBand();
        if (!Submit(false))
            return false;
        filling_ = std::move(next);
    }
    filling_->raw.insert(filling_->raw.end(), row, row + rowBytes_);
    ++filling_->rows;
    ++rowsSoFar_;
    return true;
}

bool PngDataEncoder::Finish()
{
    if (failed_ || !Submit(true))
        return false;
    while (!inFlight_.empty())
        if (!WriteOldest())
            return false;
    uint8_t check[4] = {(uint8_t)(adler_ >> 24), (uint8_t)(adler_ >> 16), (uint8_t)(adler_ >> 8),
                        (uint8_t)adler_};
    if (!sink_(check, sizeof check)) {
        failed_ = true;
        return false;
    }
    return true;
}

// Hands the filling band over: to a thread, or encoded here when there is none.
bool PngDataEncoder::Submit(bool last)
{
    filling_->last = last;
    if (!last && !workersTried_)
        StartWorkers();
    Band *band = filling_.get();
    if (workers_.empty()) {
        Encode(band);
        band->done = true;
        inFlight_.push_back(std::move(filling_));
        return WriteOldest();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(band);
        inFlight_.push_back(std::move(filling_));
    }
    wake_.notify_one();
    // Enough bands in flight to keep every thread busy; no more, so memory stays flat.
    while (inFlight_.size() > workers_.size() + 2)
        if (!WriteOldest())
            return false;
    return true;
}

bool PngDataEncoder::WriteOldest()
{
    Band *band = inFlight_.front().get();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        encoded_.wait(lock, [band] { return band->done; });
    }
    if (band->outOfMemory)
        throw std::bad_alloc();
    if (!headerWritten_) {
        // CMF: deflate, 32 KB window; FLG: the level's class, and the check bits.
        int levelClass = settings_.level < 2 ? 0 : settings_.level < 6 ? 1 : settings_.level == 6 ? 2 : 3;
        unsigned header = 0x7800 | (unsigned)levelClass << 6;
        header += 31 - header % 31;
        uint8_t bytes[2] = {(uint8_t)(header >> 8), (uint8_t)header};
        if (!sink_(bytes, 2)) {
            failed_ = true;
            return false;
        }
        headerWritten_ = true;
    }
    if (!sink_(band->out.data(), band->out.size())) {
        failed_ = true;
        return false;
    }
    adler_ = (uint32_t)adler32_combine(adler_, band->adler, (z_off_t)band->dataBytes);
    inFlight_.pop_front();
    return true;
}

// Filters the band's rows (and the context rows its dictionary comes from), then
// deflates them with the strategy the estimate chose.
void PngDataEncoder::Encode(Band *band) const
{
    try {
        size_t stride = rowBytes_ + 1;
        size_t first = band->fromTop ? 0 : 1;  // a context row that is only a prior
        size_t total = band->contextRows + band->rows;
        // Every byte is written below: not cleared first.
        std::unique_ptr<uint8_t[]> filtered(new uint8_t[(total - first) * stride]);
        std::vector<uint8_t> scratch(settings_.filter ? 4 * rowBytes_ : 0);
        for (size_t r = first; r < total; ++r) {
            const uint8_t *row = band->raw.data() + r * rowBytes_;
            uint8_t *out = filtered.get() + (r - first) * stride;
            if (settings_.filter) {
                const uint8_t *prior = r ? row - rowBytes_ : nullptr;
                FilterPngRowAdaptive(row, prior, rowBytes_, settings_.bpp, scratch.data(), out);
            } else {
                out[0] = pngFilterNone;
                memcpy(out + 1, row, rowBytes_);
            }
        }
        std::vector<uint8_t>().swap(band->raw);
        size_t start = (band->contextRows - first) * stride;
        const uint8_t *data = filtered.get() + start;
        size_t length = band->rows * stride;
        size_t dictionary = std::min(start, windowBytes);
        band->dataBytes = length;
        band->adler = libdeflate_adler32(1, data, length);  // zlib's is a byte at a time

        int level = settings_.level;
        Deflated chosen;
        if (band->last && band->contextRows == 0) {
            // The whole image in one band: nothing to join, so libdeflate.
            chosen.outOfMemory = !DeflateWhole(data, length, level, &chosen.bytes);
        } else {
            // Z_FILTERED, meant for filtered rows, came out 1.3 % larger than the
            // default strategy on a 4000 x 4000 screen (and larger than Pillow's file).
            int strategy = level > 0 && PngRunsSuffice(data, length, dictionary) ? Z_RLE
                                                                                 : Z_DEFAULT_STRATEGY;
            chosen = Deflate(data, length, data - dictionary, dictionary, level, strategy,
                             band->last, settings_);
        }
        band->out = std::move(chosen.bytes);
        band->outOfMemory = chosen.outOfMemory;
    } catch (const std::bad_alloc &) {
        band->outOfMemory = true;
    }
}

void PngDataEncoder::Work()
{
    for (;;) {
        Band *band;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            band = queue_.front();
            queue_.pop_front();
        }
        Encode(band);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            band->done = true;
        }
        encoded_.notify_all();
    }
}

// As many threads as start; none is fine too (then the caller's thread does the work).
void PngDataEncoder::StartWorkers()
{
    workersTried_ = true;
    try {
        for (int i = 0; i < settings_.threads; ++i)
            workers_.emplace_back(&PngDataEncoder::Work, this);
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
}

void PngDataEncoder::StopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
    workers_.clear();
}
