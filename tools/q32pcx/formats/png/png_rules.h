// What the tool's PNG reader and writer do whatever codec is underneath (libpng natively,
// the platform's imaging component on Windows): the sizes taken, the resolution carried
// by pHYs, and the checks that decoded rows must pass before they go anywhere.
#pragma once

#include <cstdint>
#include <string>

#include "tools/q32pcx/image/image_io.h"
#include "tools/q32pcx/image/resolution.h"

// The largest PNG read or written: libpng's own default limits, kept so that one decoded
// row (at most 4 bytes a pixel) stays within 4 MB. Rows are streamed, so the height
// costs time, not memory.
constexpr uint32_t pngMaxWidth = 1000000;
constexpr uint32_t pngMaxHeight = 1000000;
// An interlaced PNG delivers its rows in seven passes over the whole image, so it is
// decoded whole before the first row goes on: up to this many bytes of decoded rows.
constexpr uint64_t pngInterlacedMaxBytes = uint64_t(256) << 20;
// The most a PNG chunk that the reader keeps may take (PLTE, tRNS and pHYs need a few
// hundred bytes; every other ancillary chunk is skipped unread).
constexpr uint32_t pngChunkMaxBytes = 64 * 1024;

// False with *failure when a size is outside what the tool reads (a header's: an
// input's failure) or writes (an output's).
bool PngSizeAllowed(uint64_t width, uint64_t height, bool writing, FileFailure *failure);
// False with *failure when an interlaced image of height rows of rowBytes each is beyond
// pngInterlacedMaxBytes.
bool PngInterlacedSizeAllowed(uint64_t rowBytes, uint32_t height, FileFailure *failure);

// False with *failure when a codec that holds the whole decoded image (the platform's, in
// the windows build) would need more than pngInterlacedMaxBytes for it.
bool PngWholeImageAllowed(uint64_t rowBytes, uint32_t height, FileFailure *failure);

// The reader's row form for a PNG colour type (0 grey, 2 RGB, 3 palette, 4 grey + alpha,
// 6 RGB + alpha) of 8 bits or fewer; *alpha when rows carry an alpha channel, which is
// checked and dropped.
PixelForm PngRowForm(int colorType, int depth, bool *alpha);
// The bytes of a row as a codec delivers it before the alpha channel is dropped: the
// row form's, or 2 (grey + alpha) or 4 (RGBA) bytes a pixel.
uint64_t PngDeliveredRowBytes(const ImageInfo &info, bool alpha);
// The bits per index a palette of count entries is written with: the fewest that hold it.
int PngPaletteDepth(int count);

// Checks each decoded row (in the reader's 8-bit row form, or its 16-bit one) for what no output of the tool can
// take: a palette index beyond the palette, and any pixel that is not fully opaque.
class PngRowCheck {
public:
    explicit PngRowCheck(const ImageInfo &info);
    // tRNS of a palette image: the alpha of the first count entries (the rest opaque).
    void SetPaletteAlpha(const uint8_t *alpha, int count);
    // tRNS of a grey or RGB image: the key at the file's bit depth. A key that no sample
    // of that depth can equal (grey 0x1FF in an 8-bit file) makes no pixel transparent.
    void SetGreyKey(unsigned grey, int depth);
    void SetRgbKey(unsigned red, unsigned green, unsigned blue, int depth);
    bool hasKey() const { return keyed_; }
    // tRNS of a 16-bit grey (1 channel) or RGB (3) image, compared with the samples at 16
    // bits before they are scaled to 8 (the 8-bit key check would have cut it).
    void SetWideKey(const unsigned *key, int channels);
    // pixels: a row of big-endian 16-bit samples, samples in all; false with *failure when
    // a pixel is the key.
    bool WideKeyFree(const uint8_t *pixels, size_t samples, int line, FileFailure *failure) const;

    // Copies a row with an alpha channel (grey + alpha or RGB + alpha, 8 bits each) into
    // row without it; false with *failure when a pixel is not fully opaque.
    bool StripAlpha(const uint8_t *pixels, uint8_t *row, int line, FileFailure *failure) const;
    // The same for a row of 16-bit samples (big-endian) into a row of Gray16 or Rgb48:
    // opaque is an alpha that rounds to 255 at 8 bits, as the scaled rows count it.
    bool StripWideAlpha(const uint8_t *pixels, uint8_t *row, int line, FileFailure *failure) const;
    // Checks a row of the reader's form; line counts from 0.
    bool Check(const uint8_t *row, int line, FileFailure *failure) const;

private:
    bool Transparent(int line, FileFailure *failure) const;

    PixelForm form_;
    int width_;
    int paletteCount_;
    uint8_t indexOpaque_[256];  // 1 for an opaque index
    bool keyed_ = false;
    uint8_t key_[3] = {};  // the transparent value in row form (a bit for 1-bit rows)
    int wideKeyChannels_ = 0;
    unsigned wideKey_[3] = {};
};
