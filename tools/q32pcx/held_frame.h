// A frame decoded whole (the cases image_formats.h lists), served a row at a time, and the
// orientations that turn or mirror such a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/q32pcx/image_io.h"

class HeldFrameReader : public RowReader {
public:
    // Takes info (the frame's size and form); false with *error when the frame is beyond
    // wholeFrameMaxBytes or its memory cannot be had.
    bool Allocate(const ImageInfo &info, const char *format, std::string *error);
    ImageInfo &mutableInfo() { return info_; }
    uint8_t *row(int y) { return pixels_.data() + rowBytes_ * (size_t)y; }
    size_t rowBytes() const { return rowBytes_; }
    // Turns or mirrors the frame as an EXIF or TIFF orientation (1 to 8) asks, so that
    // it shows upright; false with *error when the turned copy cannot be held.
    bool Orient(int orientation, std::string *error);
    bool ReadRow(uint8_t *row) override;

private:
    std::vector<uint8_t> pixels_;
    size_t rowBytes_ = 0;
    int next_ = 0;
};
