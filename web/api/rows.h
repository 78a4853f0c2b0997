// An image the module has identified, in the tool's pixel forms: its description, its
// lines read through the module, and the colours of a line as RGBA for the canvas.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/q32pcx/convert/convert_rows.h"

// The form, size, resolution and palette of the image the block describes; false with
// *why for a data type the page does not show or an empty image.
bool DescribeSource(const FileData &block, ImageInfo *info, std::string *why);
// Reads every line through the module; onRow(index, row) gets each in info's form (a
// 1-bit line with the bits behind the last pixel cleared). *lines: how many came.
// False when the module ended the read early (its reports in *reports).
bool ReadSourceRows(const HostImage &image, const ImageInfo &info,
                    const std::function<void(int, const uint8_t *)> &onRow, int *lines,
                    std::vector<HostReport> *reports);

// Rows of info's form as RGBA, every pixel opaque: the colours the tool writes to a PPM.
class RgbaRows {
public:
    explicit RgbaRows(const ImageInfo &info);
    void Convert(const uint8_t *row, uint8_t *rgba);

private:
    int width_;
    RowConverter toRgb_;
    std::vector<uint8_t> rgb_;
};
