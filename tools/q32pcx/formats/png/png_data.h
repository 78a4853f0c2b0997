// The image data of a PNG file, its one zlib stream, made in bands of rows: each band is
// filtered and deflated on its own, on several threads, with the 32 KB before it as the
// dictionary so that matches still reach back across its start; the bands' streams, each
// ending on a byte boundary, are joined in order (as pigz does). Per band, zlib's Z_RLE is
// chosen where a cheap look at the band finds few matches longer than runs: on
// photographs it is several times faster and as small, on drawings and text far larger.
// An image that is one band is deflated whole by libdeflate instead. The bytes depend on
// the rows and the settings only, never on the number of threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct PngDataSettings {
    int level = 6;            // zlib's, 0 (stored) to 9
    bool filter = true;       // the adaptive filters (8-bit grey, RGB); else filter type 0
    int bpp = 3;              // bytes of a pixel, for the filters
    int threads = 0;          // helper threads; 0 does everything on the caller's
    // Filtered bytes of a band, at least one row. 768 KB against 512: on 4000 x 4000
    // pictures 1.5 % fewer instructions (fewer dictionaries and estimates) and every file
    // smaller; 1 MB made the screens' palette files larger.
    size_t bandBytes = 768 << 10;
    // zlib's allocator (nullptr: zlib's own); the tests give one that fails.
    void *(*allocate)(void *opaque, unsigned items, unsigned size) = nullptr;
    void (*release)(void *opaque, void *block) = nullptr;
};

// The thread count for a machine: its processors, at most 8.
int PngDataThreads();

class PngDataEncoder {
public:
    // The stream goes out through sink, in order; sink returns false when the output
    // failed, which ends the encoding.
    using Sink = std::function<bool(const uint8_t *data, size_t length)>;
    PngDataEncoder(size_t rowBytes, const PngDataSettings &settings, Sink sink);
    ~PngDataEncoder();
    PngDataEncoder(const PngDataEncoder &) = delete;
    PngDataEncoder &operator=(const PngDataEncoder &) = delete;

    // One row of rowBytes bytes, as the PNG holds it (packed below 8 bits). False when
    // the sink failed; memory that runs out (zlib's too) throws std::bad_alloc.
    bool AddRow(const uint8_t *row);
    // The last band and the checksum.
    bool Finish();

private:
    struct Band;
    std::unique_ptr<Band> NextBand() const;
    bool Submit(bool last);
    bool WriteOldest();
    void Encode(Band *band) const;
    void Work();
    void StartWorkers();
    void StopWorkers();

    size_t rowBytes_;
    size_t contextRows_;  // rows before a band that its dictionary and first filter need
    size_t bandRows_;
    PngDataSettings settings_;
    Sink sink_;
    uint64_t rowsSoFar_ = 0;
    uint32_t adler_ = 1;
    bool headerWritten_ = false;
    bool failed_ = false;
    std::unique_ptr<Band> filling_;

    std::mutex mutex_;
    std::condition_variable wake_;     // a band is queued, or stop_
    std::condition_variable encoded_;  // a band is done
    std::deque<Band *> queue_;         // bands waiting for a thread
    std::deque<std::unique_ptr<Band>> inFlight_;  // bands not yet written, in order
    std::vector<std::thread> workers_;
    bool workersTried_ = false;
    bool stop_ = false;
};
