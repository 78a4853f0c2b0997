// A frame decoded whole (the cases image_formats.h lists), served a row at a time, and the
// orientations that turn or mirror such a frame.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "tools/q32pcx/image/image_io.h"

class HeldFrameReader : public RowReader {
public:
    // Takes info (the frame's size and form); false with *failure when the frame is beyond
    // wholeFrameMaxBytes or its memory cannot be had.
    bool Allocate(const ImageInfo &info, const char *format, FileFailure *failure);
    ImageInfo &mutableInfo() { return info_; }
    uint8_t *row(int y) { return pixels_.get() + rowBytes_ * (size_t)y; }
    size_t rowBytes() const { return rowBytes_; }
    // Turns or mirrors the frame as an EXIF or TIFF orientation (1 to 8) asks, so that
    // it shows upright; false with *failure when the turned copy cannot be held.
    bool Orient(int orientation, FileFailure *failure);
    bool ReadRow(uint8_t *row) override;

private:
    struct Free {
        void operator()(uint8_t *p) const { std::free(p); }
    };
    // calloc: pages that no pixel reaches (a frame a damaged file leaves empty) cost
    // nothing until they are read.
    std::unique_ptr<uint8_t, Free> pixels_;
    size_t rowBytes_ = 0;
    int next_ = 0;
};

// reader's frame turned upright as orientation (1 to 8) asks: reader itself when it is
// upright already, else its rows read and held whole (format says what in a refusal) and
// turned; nullptr with *failure when they cannot be.
std::unique_ptr<RowReader> UprightReader(std::unique_ptr<RowReader> reader, int orientation,
                                         const char *format, FileFailure *failure);
