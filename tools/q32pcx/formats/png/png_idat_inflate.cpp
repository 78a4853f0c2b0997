#include "tools/q32pcx/formats/png/png_idat_inflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace {

constexpr size_t pieceBytes = 64 << 10;    // IDAT data read at once
constexpr size_t outputBytes = 256 << 10;  // inflated bytes handed over at once
constexpr size_t storedMax = 65535;        // the most a stored block holds
constexpr uint32_t chunkMax = 0x7FFFFFFF;  // PNG's largest chunk length
const uint8_t idatType[4] = {'I', 'D', 'A', 'T'};

uint32_t Big32(const uint8_t *p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

void PutBig32(std::vector<uint8_t> *out, uint32_t value)
{
    uint8_t bytes[4] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8),
                        (uint8_t)value};
    out->insert(out->end(), bytes, bytes + 4);
}

// zlib's words for what went wrong, as libpng would have passed them on.
const char *InflateFault(int result)
{
    switch (result) {
    case ISAL_INVALID_BLOCK:
        return "IDAT: invalid block type";
    case ISAL_INVALID_SYMBOL:
        return "IDAT: invalid code";
    case ISAL_INVALID_LOOKBACK:
        return "IDAT: invalid distance too far back";
    case ISAL_INCORRECT_CHECKSUM:
        return "IDAT: incorrect data check";
    case ISAL_NEED_DICT:
        return "IDAT: missing LZ dictionary";
    default:
        return "IDAT: incorrect header check";
    }
}

}  // namespace

PngIdatInflater::PngIdatInflater(FILE *file, uint32_t ihdrLength)
    : file_(file), state_(std::make_unique<inflate_state>())
{
    isal_inflate_init(state_.get());
    state_->crc_flag = ISAL_ZLIB;  // the zlib header and the Adler-32 checked
    if (ihdrLength >= 8 && ihdrLength <= chunkMax)
        passing_ = (uint64_t)ihdrLength - 8 + 4;  // the rest of IHDR and its CRC
    else
        passAll_ = true;  // libpng refuses the file
}

PngIdatInflater::~PngIdatInflater()
{
    if (ahead_)
        ahead_->Close();
    if (thread_.joinable())
        thread_.join();
}

void PngIdatInflater::RunAhead()
{
    if (ahead_)
        return;
    // Two slots of a piece's largest chunk (its output in stored blocks, and the chunk's
    // frame) or more: a piece goes over in one hand-off.
    ahead_ = std::make_unique<DoubleBuffer>(outputBytes + (outputBytes / storedMax + 1) * 5 + 64);
    try {
        thread_ = std::thread([this] { Ahead(); });
    } catch (const std::system_error &) {
        ahead_.reset();  // no thread: the pieces made as libpng asks
    }
}

// The thread: what Read would give, piece by piece, until the stream's end, a fault or a
// caller that wants no more.
void PngIdatInflater::Ahead()
{
    bool wanted = true;
    try {
        while (wanted) {
            for (size_t at = readyAt_; at < ready_.size() && wanted;) {
                DoubleBuffer::Span slot = ahead_->Acquire();
                wanted = (bool)slot;
                size_t take = wanted ? std::min(slot.size, ready_.size() - at) : 0;
                if (take)
                    memcpy(slot.data, ready_.data() + at, take);
                if (wanted)
                    ahead_->Publish(take);
                at += take;
            }
            ready_.clear();
            readyAt_ = 0;
            if (!wanted || !fault_.empty() || !Fill())
                break;
        }
    } catch (const std::bad_alloc &) {
        fault_ = "out of memory";
    }
    if (ferror(file_))
        readErrno_ = errno;
    ahead_->Close();
}

size_t PngIdatInflater::ReadAhead(uint8_t *data, size_t length)
{
    size_t given = 0;
    while (given < length) {
        if (!piece_ || pieceAt_ == piece_.size) {
            if (piece_)
                ahead_->Release();
            piece_ = ahead_->Receive();
            pieceAt_ = 0;
            if (!piece_) {  // the thread has ended, and with it its use of the file
                if (readErrno_)
                    errno = readErrno_;
                break;
            }
            continue;
        }
        size_t take = std::min(length - given, piece_.size - pieceAt_);
        memcpy(data + given, piece_.data + pieceAt_, take);
        pieceAt_ += take;
        given += take;
    }
    return given;
}

size_t PngIdatInflater::Read(uint8_t *data, size_t length)
{
    if (ahead_)
        return ReadAhead(data, length);
    size_t given = 0;
    while (given < length) {
        if (readyAt_ == ready_.size()) {
            ready_.clear();
            readyAt_ = 0;
            if (!fault_.empty() || !Fill())
                break;
            continue;
        }
        size_t take = std::min(length - given, ready_.size() - readyAt_);
        memcpy(data + given, ready_.data() + readyAt_, take);
        readyAt_ += take;
        given += take;
    }
    return given;
}

bool PngIdatInflater::ReadExactly(uint8_t *data, size_t length)
{
    size_t got = fread(data, 1, length, file_);
    if (got == length)
        return true;
    ready_.insert(ready_.end(), data, data + got);  // libpng finds the file short
    return false;
}

// More bytes for libpng in ready_, or progress towards them; false when there is no
// more (the file's end, a read error).
bool PngIdatInflater::Fill()
{
    if (passAll_ || passing_ > 0) {
        size_t want = passAll_ ? pieceBytes : (size_t)std::min<uint64_t>(passing_, pieceBytes);
        ready_.resize(want);
        size_t got = fread(ready_.data(), 1, want, file_);
        ready_.resize(got);
        if (!passAll_)
            passing_ -= got;
        return got > 0;
    }
    return inIdat_ ? InflatePiece() : NextChunk();
}

bool PngIdatInflater::NextChunk()
{
    uint8_t head[8];
    if (!ReadExactly(head, sizeof head))
        return !ready_.empty();
    uint32_t length = Big32(head);
    if (memcmp(head + 4, idatType, 4) == 0 && length <= chunkMax && !passAll_) {
        if (!started_) {  // the buffers once there is image data
            input_.resize(pieceBytes);
            output_.resize(outputBytes);
        }
        started_ = true;
        inIdat_ = true;
        idatLeft_ = length;
        crc_ = crc32_gzip_refl(0, head + 4, 4);
        return true;
    }
    // Another chunk: before the image data it passes, after it everything does.
    ready_.insert(ready_.end(), head, head + sizeof head);
    if (started_ || length > chunkMax)
        passAll_ = true;
    else
        passing_ = (uint64_t)length + 4;
    return true;
}

bool PngIdatInflater::InflatePiece()
{
    bool going = !finished_ && fault_.empty();
    if (going && (state_->avail_in > 0 || moreOutput_)) {
        InflateStep();  // at most outputBytes from what was read before
        return true;
    }
    if (idatLeft_ == 0) {
        uint8_t check[4];
        if (!ReadExactly(check, sizeof check))
            return !ready_.empty();
        inIdat_ = false;
#ifndef Q32PCX_PNG_FUZZING  // the fuzz target's mutations would stop at the checksums
        if (Big32(check) != crc_)
            fault_ = "IDAT: CRC error";
#endif
        return true;
    }
    size_t want = std::min<size_t>(idatLeft_, pieceBytes);
    size_t got = fread(input_.data(), 1, want, file_);
    idatLeft_ -= (uint32_t)got;
    crc_ = crc32_gzip_refl(crc_, input_.data(), got);
    if (going && got) {  // else data after the stream's end: its CRC checked, nothing more
        state_->next_in = input_.data();
        state_->avail_in = (uint32_t)got;
        InflateStep();
    }
    return got == want || !ready_.empty();
}

// One call of the inflate, into at most outputBytes, so that memory stays flat however
// much the data expands.
void PngIdatInflater::InflateStep()
{
    uint32_t before = state_->avail_in;
    state_->next_out = output_.data();
    state_->avail_out = (uint32_t)output_.size();
    int result = isal_inflate(state_.get());
    size_t produced = output_.size() - state_->avail_out;
    if (produced || !headerPut_)
        PutChunk(output_.data(), produced);
    moreOutput_ = state_->avail_out == 0;
#ifdef Q32PCX_PNG_FUZZING
    if (result == ISAL_INCORRECT_CHECKSUM && state_->total_out > 0)
        result = ISAL_DECOMP_OK, state_->block_state = ISAL_BLOCK_FINISH;
#endif
    if (result == ISAL_INCORRECT_CHECKSUM && state_->total_out == 0)
        fault_ = InflateFault(ISAL_INVALID_WRAPPER);  // the header's check bits
    else if (result < 0 || result == ISAL_NEED_DICT)
        fault_ = InflateFault(result);
    else if (state_->block_state == ISAL_BLOCK_FINISH)  // the checksum read and right
        EndData();
    else if (!produced && state_->avail_in == before && before > 0)
        fault_ = InflateFault(ISAL_INVALID_BLOCK);  // no way on
}

// Inflated bytes as an IDAT chunk of stored blocks (after the zlib header, first).
void PngIdatInflater::PutChunk(const uint8_t *data, size_t length)
{
    size_t blocks = (length + storedMax - 1) / storedMax;
    size_t body = (headerPut_ ? 0 : 2) + 5 * blocks + length;
    size_t start = ready_.size();
    PutBig32(&ready_, (uint32_t)body);
    ready_.insert(ready_.end(), idatType, idatType + 4);
    if (!headerPut_) {
        ready_.push_back(0x78);  // deflate, 32 KB window; the check bits
        ready_.push_back(0x01);
        headerPut_ = true;
    }
    for (size_t at = 0; at < length; at += storedMax) {
        size_t n = std::min(storedMax, length - at);
        uint8_t head[5] = {0, (uint8_t)n, (uint8_t)(n >> 8), (uint8_t)~n, (uint8_t)(~n >> 8)};
        ready_.insert(ready_.end(), head, head + 5);
        ready_.insert(ready_.end(), data + at, data + at + n);
    }
    PutBig32(&ready_, crc32_gzip_refl(0, ready_.data() + start + 4, ready_.size() - start - 4));
}

// The stream's end: an empty final block, and the checksum of what it held.
void PngIdatInflater::EndData()
{
    finished_ = true;
    state_->avail_in = 0;  // what follows the stream is not image data
    moreOutput_ = false;
    size_t start = ready_.size();
    PutBig32(&ready_, 5 + 4);
    ready_.insert(ready_.end(), idatType, idatType + 4);
    const uint8_t last[5] = {1, 0, 0, 0xFF, 0xFF};
    ready_.insert(ready_.end(), last, last + 5);
    PutBig32(&ready_, state_->crc);
    PutBig32(&ready_, crc32_gzip_refl(0, ready_.data() + start + 4, ready_.size() - start - 4));
}
