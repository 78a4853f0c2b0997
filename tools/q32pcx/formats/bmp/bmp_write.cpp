// BMP files written: a 40-byte header, bottom-up as every reader takes them, 1 bit (black
// and white), 4 or 8 bits through a palette (grey as a palette of levels), 24 bits for RGB;
// the resolution in pixels per metre. Rows are gathered a block at a time, which goes to
// its place in the file by seeking (rows come top first, the file holds them last); to a
// stream that cannot seek the image is held whole, bounded as held_frame.h says, and
// written at the end (standard output is written through a scratch file instead).
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/q32pcx/image/image_formats.h"
#include "tools/q32pcx/image/resolution.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

void PutLe16(uint8_t *p, uint32_t v) { p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8); }
void PutLe32(uint8_t *p, uint32_t v) { PutLe16(p, v), PutLe16(p + 2, v >> 16); }

class BmpWriter : public FileRowWriter {
public:
    bool Create(FILE *file, const ImageInfo &info);
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    bool Fail(const std::string &why) { return FailOutput(&failure_, why); }
    bool SystemFail() { return FailWrite(&failure_, LastWriteErrorCode()); }

    ImageInfo info_;
    int bits_ = 24;
    uint64_t stride_ = 0, dataOffset_ = 0;
    bool seekable_ = true;
    bool FlushBlock();

    std::vector<uint8_t> stored_;  // one stored row
    std::vector<uint8_t> whole_;   // every stored row, for a stream that cannot seek
    std::vector<uint8_t> block_;   // blockRows_ stored rows, the last filled first
    int blockRows_ = 0, blockFirst_ = 0, blockFilled_ = 0;  // rows of the image
    int rowsWritten_ = 0;
};

// The rows gathered, in the order the file holds them, at their place.
bool BmpWriter::FlushBlock()
{
    if (blockFilled_ == 0)
        return true;
    uint64_t lastRow = (uint64_t)(blockFirst_ + blockFilled_ - 1);
    uint64_t stored = (uint64_t)info_.height - 1 - lastRow;
    const uint8_t *from = block_.data() + (size_t)(blockRows_ - blockFilled_) * stride_;
    size_t bytes = (size_t)blockFilled_ * stride_;
    if (!SeekFileTo(file_, dataOffset_ + stored * stride_) || !WriteAll(from, bytes, file_))
        return SystemFail();
    blockFirst_ += blockFilled_;
    blockFilled_ = 0;
    return true;
}

bool BmpWriter::Create(FILE *file, const ImageInfo &info)
{
    file_ = file;
    info_ = info;
    int colours = 0;
    switch (info.form) {
    case PixelForm::Bilevel:
        bits_ = 1, colours = 2;
        break;
    case PixelForm::Gray8:
        bits_ = 8, colours = 256;
        break;
    case PixelForm::Indexed8:
        colours = info.paletteCount;
        bits_ = colours <= 16 ? 4 : 8;
        break;
    default:
        bits_ = 24;
    }
    stride_ = ((uint64_t)info.width * (uint64_t)bits_ + 31) / 32 * 4;
    dataOffset_ = 14 + 40 + 4 * (uint64_t)colours;
    uint64_t imageBytes = stride_ * (uint64_t)info.height;  // both below 2^31: fits
    uint64_t fileBytes = dataOffset_ + imageBytes;
    if (fileBytes > UINT32_MAX)
        return Fail("the image (" + std::to_string(info.width) + " × " + std::to_string(info.height) +
                    " pixels) makes a BMP file beyond the 4 GB its header can describe: write a TIFF or "
                    "PNG file instead");
    uint8_t header[14 + 40 + 256 * 4] = {};
    header[0] = 'B', header[1] = 'M';
    PutLe32(header + 2, (uint32_t)fileBytes);
    PutLe32(header + 10, (uint32_t)dataOffset_);
    uint8_t *h = header + 14;
    PutLe32(h, 40);
    PutLe32(h + 4, (uint32_t)info.width);
    PutLe32(h + 8, (uint32_t)info.height);
    PutLe16(h + 12, 1);
    PutLe16(h + 14, (uint32_t)bits_);
    PutLe32(h + 20, (uint32_t)imageBytes);
    uint32_t xPerMetre = 0, yPerMetre = 0;
    if (PhysFromResolution(info, &xPerMetre, &yPerMetre)) {
        PutLe32(h + 24, xPerMetre > INT32_MAX ? INT32_MAX : xPerMetre);
        PutLe32(h + 28, yPerMetre > INT32_MAX ? INT32_MAX : yPerMetre);
    }
    PutLe32(h + 32, (uint32_t)colours);
    for (int i = 0; i < colours; ++i) {
        uint8_t *e = header + 54 + 4 * i;
        if (info.form == PixelForm::Bilevel)
            memset(e, i ? 255 : 0, 3);
        else if (info.form == PixelForm::Gray8)
            memset(e, i, 3);
        else
            e[0] = info.palette[3 * i + 2], e[1] = info.palette[3 * i + 1], e[2] = info.palette[3 * i];
    }
    stored_.assign((size_t)stride_, 0);
    if (!WriteAll(header, (size_t)dataOffset_, file_))
        return SystemFail();
    // Natively, and on Windows, a pipe does not seek: hold the rows then.
    seekable_ = fflush(file_) == 0 && SeekFileTo(file_, dataOffset_);
    if (!seekable_) {
        FileFailure why;
        if (!WholeFrameAllowed("BMP", stride_, (uint64_t)info.height, 1, &why))
            return Fail(why.message + "; a BMP file to standard output is held whole, so name an output file");
        whole_.assign((size_t)(stride_ * (uint64_t)info.height), 0);
        return true;
    }
    uint64_t rows = (1 << 20) / stride_;
    blockRows_ = (int)(rows < 1 ? 1 : rows > (uint64_t)info.height ? info.height : rows);
    block_.assign((size_t)blockRows_ * stride_, 0);
    return true;
}

bool BmpWriter::WriteRow(const uint8_t *row)
{
    if (rowsWritten_ >= info_.height)
        return Fail("more rows than the image has");
    const int w = info_.width;
    uint8_t *out = stored_.data();
    switch (bits_) {
    case 1:
        memcpy(out, row, RowBytes(info_));
        break;
    case 4:
        for (int x = 0; x < w; ++x)
            out[x >> 1] = x & 1 ? (uint8_t)(out[x >> 1] | (row[x] & 15)) : (uint8_t)(row[x] << 4);
        break;
    case 8:
        memcpy(out, row, (size_t)w);
        break;
    default:
        for (int x = 0; x < w; ++x, row += 3, out += 3)
            out[0] = row[2], out[1] = row[1], out[2] = row[0];
    }
    uint64_t stored = (uint64_t)(info_.height - 1 - rowsWritten_);
    ++rowsWritten_;
    if (!seekable_) {
        memcpy(whole_.data() + stored * stride_, stored_.data(), stored_.size());
        return true;
    }
    memcpy(block_.data() + (size_t)(blockRows_ - 1 - blockFilled_) * stride_, stored_.data(), stored_.size());
    return ++blockFilled_ < blockRows_ || FlushBlock();
}

bool BmpWriter::Finish()
{
    if (!seekable_ && !WriteAll(whole_.data(), whole_.size(), file_))
        return SystemFail();
    if (seekable_ && !FlushBlock())
        return false;
    return CloseFile() || SystemFail();
}

}  // namespace

std::unique_ptr<RowWriter> CreateBmpWriter(FILE *file, const ImageInfo &info, FileFailure *failure)
{
    return CreatedWriter<BmpWriter>(failure, file, info);
}
