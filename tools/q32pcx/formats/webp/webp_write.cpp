// WebP files written through libwebp: lossless by default, lossy at a quality of 1 to 100.
// libwebp encodes a whole picture, so the rows are gathered first, bounded as
// held_frame.h says. WebP holds no resolution.
#if defined(Q32PCX_WITH_WEBP)

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <webp/encode.h>

#include "tools/q32pcx/image/image_formats.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

// libwebp hands over each piece of the encoded file here. A short write returns 0, which makes
// WebPEncode fail, and the stream's error flag stays set for Finish to find.
int WriteOut(const uint8_t *data, size_t size, const WebPPicture *picture)
{
    return fwrite(data, 1, size, (FILE *)picture->custom_ptr) == size;
}

// Create comes first, then WriteRow for each row, then Finish once. The rows only collect in
// rows_; nothing reaches file_ until Finish encodes them.
class WebpWriter : public FileRowWriter {
public:
    bool Create(FILE *file, const ImageInfo &info, int quality);
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    ImageInfo info_;
    // Below 0 asks for lossless; otherwise it is the lossy quality handed to libwebp.
    int quality_ = -1;
    std::vector<uint8_t> rows_;
    // Bytes of rows_ filled so far, which is also where the next row goes.
    size_t filled_ = 0;
};

// file_ is set before anything can fail, so that the base class's destructor closes the stream
// when Create refuses the image.
bool WebpWriter::Create(FILE *file, const ImageInfo &info, int quality)
{
    file_ = file;
    info_ = info;
    quality_ = quality;
    if (info.width > WEBP_MAX_DIMENSION || info.height > WEBP_MAX_DIMENSION)
        return FailOutput(&failure_, "the image (" + std::to_string(info.width) + " × " + std::to_string(info.height) +
                                     " pixels) is larger than a WebP file can describe (16383 × 16383): "
                                     "write a PNG or TIFF file");
    FileFailure whole;  // an output's here: the image is to be written
    // WholeFrameAllowed reports an input's failure, so only its message is taken over into an
    // output's.
    if (!WholeFrameAllowed("WebP", (uint64_t)info.width, (uint64_t)info.height, 3, &whole))
        return FailOutput(&failure_, whole.message);
    rows_.resize((size_t)info.width * (size_t)info.height * 3);
    return true;
}

bool WebpWriter::WriteRow(const uint8_t *row)
{
    size_t bytes = (size_t)info_.width * 3;
    // For a 10 × 2 image rows_ has 60 bytes and a row 30: two rows fit, and a third would need 90
    // and is refused before the copy.
    if (filled_ + bytes > rows_.size())
        return FailOutput(&failure_, "more rows than the image has");
    memcpy(rows_.data() + filled_, row, bytes);
    filled_ += bytes;
    return true;
}

bool WebpWriter::Finish()
{
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return FailOutput(&failure_, "libwebp does not match its headers");
    if (quality_ < 0) {
        config.lossless = 1;
        config.quality = 75;  // effort, for lossless: the common tools' default
        config.method = 4;
    } else {
        config.quality = (float)quality_;
        config.method = 4;
    }
    // Set before the import, which stores the pixels as ARGB or YUV according to it: lossless
    // coding works from ARGB, lossy from YUV.
    picture.use_argb = config.lossless;
    picture.width = info_.width;
    picture.height = info_.height;
    picture.writer = WriteOut;
    picture.custom_ptr = file_;
    // The import makes libwebp's own copy of the pixels, so rows_ and that copy are both in memory
    // while it encodes.
    bool ok = WebPPictureImportRGB(&picture, rows_.data(), info_.width * 3) && WebPEncode(&config, &picture);
    int code = picture.error_code;
    WebPPictureFree(&picture);
    // Swapping with an empty vector gives the memory back at once; clear() would keep it reserved.
    std::vector<uint8_t>().swap(rows_);
    // A failed encode has two causes: the stream refused bytes, told with the system's reason, or
    // libwebp itself gave up, told with its error code.
    if (!ok)
        return ferror(file_) ? FailWrite(&failure_, LastWriteErrorCode())
                             : FailOutput(&failure_, "cannot write the WebP file: libwebp's error " +
                                                         std::to_string(code));
    // The last buffered bytes are written only as the stream closes, so a full disk may first show
    // here.
    return CloseFile() || FailWrite(&failure_, LastWriteErrorCode());
}

}  // namespace

std::unique_ptr<RowWriter> CreateWebpWriter(FILE *file, const ImageInfo &info, int quality,
                                            FileFailure *failure)
{
    return CreatedWriter<WebpWriter>(failure, file, info, quality);
}

#endif  // Q32PCX_WITH_WEBP
