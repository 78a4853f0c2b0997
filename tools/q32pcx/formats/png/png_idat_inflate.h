// The bytes of a PNG file as libpng reads them, with the image data inflated on the way
// by ISA-L's inflate (two to five times zlib's speed) and handed to libpng as stored
// deflate blocks, which its zlib only copies. Everything else passes through unchanged,
// so libpng still checks every chunk, unfilters the rows and says what is wrong; the
// image data's own checks (each IDAT's CRC, the stream's Adler-32) are made here.
// Memory stays flat: the data goes through in pieces of at most 256 KB.
//
// For a large image the inflate runs on a thread of its own (RunAhead), two pieces ahead
// of libpng, which unfilters on another core: libpng reads the same bytes, meets the same
// faults at the same place and the same read error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tools/q32pcx/files/double_buffer.h"

struct inflate_state;

// Images of at least this many bytes of rows are worth the inflate's thread.
constexpr uint64_t pngInflateAheadBytes = 4 << 20;

class PngIdatInflater {
public:
    // file: positioned after the first 16 bytes of the IHDR chunk (its length, type and
    // 8 bytes of data), whose length is ihdrLength.
    PngIdatInflater(FILE *file, uint32_t ihdrLength);
    ~PngIdatInflater();
    PngIdatInflater(const PngIdatInflater &) = delete;
    PngIdatInflater &operator=(const PngIdatInflater &) = delete;

    // Up to length bytes of the stream for libpng; fewer at the file's end, on a read
    // error (ferror on the file, errno set) or once fault() is set.
    size_t Read(uint8_t *data, size_t length);
    // What was wrong with the image data ("IDAT: CRC error"), once found; with RunAhead,
    // once Read has given fewer bytes than asked.
    const std::string &fault() const { return fault_; }
    // Whether the image data is being inflated here: every IDAT chunk libpng reads from
    // now on is one of the stored form, with its CRC made here.
    bool Inflating() const { return started_ && !passAll_; }
    // From now on the pieces are made on a thread of their own; without a thread, as
    // before. The file is the thread's until Read has given fewer bytes than asked.
    void RunAhead();

private:
    void Ahead();
    size_t ReadAhead(uint8_t *data, size_t length);
    bool Fill();
    bool NextChunk();
    bool InflatePiece();
    void InflateStep();
    void PutChunk(const uint8_t *data, size_t length);
    void EndData();
    bool ReadExactly(uint8_t *data, size_t length);

    FILE *file_;
    std::unique_ptr<inflate_state> state_;
    std::vector<uint8_t> ready_;  // bytes for libpng, from readyAt_ on
    size_t readyAt_ = 0;
    std::vector<uint8_t> input_, output_, chunk_;
    uint64_t passing_ = 0;     // bytes still to pass through unchanged
    bool passAll_ = false;     // past the image data, or a chunk this does not read
    uint32_t idatLeft_ = 0;    // data bytes of the IDAT chunk being read
    bool inIdat_ = false;
    bool started_ = false;     // the first IDAT was met
    bool headerPut_ = false;   // the zlib header given to libpng
    bool finished_ = false;    // the deflate stream ended (and its checksum was right)
    bool moreOutput_ = false;  // the last step filled its output: there may be more
    uint32_t crc_ = 0;         // of the IDAT chunk being read
    std::string fault_;
    // With RunAhead: the pieces made by the thread, the one in hand, and the errno of a
    // failed read there.
    std::unique_ptr<DoubleBuffer> ahead_;
    DoubleBuffer::Span piece_;
    size_t pieceAt_ = 0;
    int readErrno_ = 0;
    std::thread thread_;
};
