/*
 * Turns the module's description of an image and its decoded lines into the tool's pixel forms.
 * DescribeSource fills an ImageInfo from the block, and the reading and RGBA steps take their row
 * size and form from it. Lines are passed to a callback one at a time as the module delivers them,
 * and RgbaRows converts one row per call.
 */
#include "web/api/rows.h"

#include <cstring>

#include "web/api/linked_module.h"

namespace {

struct FormOfType {
    int dataType;
    PixelForm form;
};

// The data types the module hands to a host when it reads, and their lines' forms.
const FormOfType readForms[] = {
    {BlackWhite, PixelForm::Bilevel},   {Gray256, PixelForm::Gray8},
    {Indexed16, PixelForm::Indexed8},   {Indexed256, PixelForm::Indexed8},
    {TrueColor24, PixelForm::Rgb24},
};

ImageInfo AsRgb(const ImageInfo &info)
{
    ImageInfo rgb = info;
    rgb.form = PixelForm::Rgb24;
    return rgb;
}

}  // namespace

bool DescribeSource(const FileData &block, ImageInfo *info, std::string *why)
{
    *info = ImageInfo{};
    const FormOfType *found = nullptr;
    for (const FormOfType &entry : readForms)
        if (entry.dataType == block.dataType)
            found = &entry;
    if (!found) {
        *why = "the module describes the image with data type " + std::to_string(block.dataType) +
               ", which the page does not show";
        return false;
    }
    // Later code relies on both sizes being at least 1: the bilevel mask writes to the byte at
    // bytes - 1.
    if (block.width < 1 || block.height < 1) {
        *why = "the header describes an empty image (" + std::to_string(block.width) + " × " +
               std::to_string(block.height) + " pixels)";
        return false;
    }
    info->form = found->form;
    info->width = block.width;
    info->height = block.height;
    info->xResolution = block.xResolution;
    info->yResolution = block.yResolution;
    if (info->form == PixelForm::Indexed8) {
        std::vector<PALETTEENTRY> entries = HostPaletteEntries(block.palette);
        // Entries past 256 are dropped. The palette is packed three bytes to an entry, so entry 2
        // fills bytes 6, 7 and 8.
        info->paletteCount = entries.size() > 256 ? 256 : (int)entries.size();
        for (int i = 0; i < info->paletteCount; ++i) {
            info->palette[3 * i] = entries[i].peRed;
            info->palette[3 * i + 1] = entries[i].peGreen;
            info->palette[3 * i + 2] = entries[i].peBlue;
        }
        if (info->paletteCount == 0) {
            *why = "the module gave an indexed image without a palette";
            return false;
        }
    }
    return true;
}

bool ReadSourceRows(const HostImage &image, const ImageInfo &info,
                    const std::function<void(int, const uint8_t *)> &onRow, int *lines,
                    std::vector<HostReport> *reports)
{
    size_t bytes = RowBytes(info);
    bool bilevel = info.form == PixelForm::Bilevel;
    std::vector<uint8_t> masked(bilevel ? bytes : 0);
    // The bits behind a 1-bit line's last pixel are whatever the file held.
    uint8_t lastMask = (uint8_t)(info.width % 8 ? 0xFF00 >> (info.width % 8) : 0xFF);
    *lines = 0;
    HostLineSink sink = [&](INT, const BYTE *line, INT, DWORD) -> INT {
        const uint8_t *row = line;
        if (bilevel) {
            std::memcpy(masked.data(), line, bytes);
            // Width 10 leaves 2 pixels in the last byte: 0xFF00 >> 2 is 0x3FC0, cut to 0xC0, which
            // keeps the top two bits. The copy is needed because line is const.
            masked[bytes - 1] &= lastMask;
            row = masked.data();
        }
        // Extra lines are counted but not passed on, so a callback that stores rows by index stays
        // within the image's height.
        if (*lines < info.height)
            onRow(*lines, row);
        ++*lines;
        return 1;
    };
    // Discards reports left by earlier calls, so that those taken after the read belong to it.
    HostTakeReports();
    INT result = HostReadLines(LinkedModule(), image, sink);
    *reports = HostTakeReports();
    // A positive result with too few lines still counts as failure.
    return result > 0 && *lines >= info.height;
}

RgbaRows::RgbaRows(const ImageInfo &info)
    : width_(info.width), toRgb_(info, AsRgb(info)), rgb_(RowBytes(PixelForm::Rgb24, info.width))
{
}

// The caller provides 4 bytes a pixel in rgba. Rows already in RGB are read in place; others go
// through rgb_, which the next call overwrites.
void RgbaRows::Convert(const uint8_t *row, uint8_t *rgba)
{
    const uint8_t *rgb = row;
    if (!toRgb_.identity()) {
        toRgb_.Convert(row, rgb_.data());
        rgb = rgb_.data();
    }
    for (int x = 0; x < width_; ++x, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = 255;
    }
}
