// GIF files written through giflib: one indexed image a file (a palette of up to 256
// colours, padded to the power of two GIF tables have), a row at a time. GIF holds no
// resolution.
#if defined(Q32PCX_WITH_GIF)

#include <cerrno>
#include <cstring>
#include <memory>

#include <gif_lib.h>

#include "tools/q32pcx/image/image_formats.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

// Streams one indexed image into a GIF file through giflib, which hands its bytes to WriteOutput
// for the open FILE. Create comes first and writes the screen and image descriptors with the
// colour table; WriteRow then takes the rows from top to bottom, and Finish ends the GIF and
// closes the file. A short count from WriteOutput tells giflib that a write failed.
int WriteOutput(GifFileType *gif, const GifByteType *bytes, int length)
{
    return (int)fwrite(bytes, 1, (size_t)length, (FILE *)gif->UserData);
}

class GifWriter : public FileRowWriter {
public:
    // gif_ is still set only when Finish was not called, so an abandoned image has its giflib
    // state released here.
    ~GifWriter() override
    {
        int ignored;
        if (gif_)
            EGifCloseFile(gif_, &ignored);
    }
    bool Create(FILE *file, const ImageInfo &info);
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    bool Fail(int code)
    {
        // A failed stream is reported by its system error, which says more than giflib's own write
        // error.
        if (ferror(file_))
            FailWrite(&failure_, LastWriteErrorCode());
        else
            FailOutput(&failure_, std::string("cannot write the GIF file: ") +
                                      (GifErrorString(code) ? GifErrorString(code) : "giflib failed"));
        return false;
    }

    GifFileType *gif_ = nullptr;
    int width_ = 0;
};

bool GifWriter::Create(FILE *file, const ImageInfo &info)
{
    file_ = file;
    if (info.width > 65535 || info.height > 65535)
        return FailOutput(&failure_, "the image (" + std::to_string(info.width) + " × " + std::to_string(info.height) +
                                     " pixels) is larger than a GIF file can describe (65535 × 65535): "
                                     "write a PNG or TIFF file");
    width_ = info.width;
    // Doubles from 2 until the palette fits: 5 colours give 8, and 1 gives 2. paletteCount must
    // not exceed 256, the length of colours, whose unused entries stay black.
    int size = 2;
    while (size < info.paletteCount)
        size *= 2;
    GifColorType colours[256] = {};
    for (int i = 0; i < info.paletteCount; ++i)
        colours[i] = {info.palette[3 * i], info.palette[3 * i + 1], info.palette[3 * i + 2]};
    int code = 0;
    gif_ = EGifOpen(file, WriteOutput, &code);
    if (!gif_)
        return Fail(code);
    ColorMapObject *map = GifMakeMapObject(size, colours);
    if (!map)
        return FailOutput(&failure_, "out of memory");
    bool ok = EGifPutScreenDesc(gif_, info.width, info.height, 8, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif_, 0, 0, info.width, info.height, false, nullptr) != GIF_ERROR;
    // giflib keeps its own copy of the table, so this one is freed whether or not the descriptors
    // were written.
    GifFreeMapObject(map);
    return ok || Fail(gif_->Error);
}

bool GifWriter::WriteRow(const uint8_t *row)
{
    return EGifPutLine(gif_, const_cast<GifPixelType *>(row), width_) != GIF_ERROR || Fail(gif_->Error);
}

bool GifWriter::Finish()
{
    int code = 0;
    GifFileType *gif = gif_;
    // Cleared first, because EGifCloseFile releases the object and the destructor must not close
    // it again.
    gif_ = nullptr;
    if (EGifCloseFile(gif, &code) == GIF_ERROR)
        return Fail(code);
    // giflib was given only a write function and leaves the FILE open, so it is closed here, after
    // giflib's last bytes.
    return CloseFile() || FailWrite(&failure_, LastWriteErrorCode());
}

}  // namespace

std::unique_ptr<RowWriter> CreateGifWriter(FILE *file, const ImageInfo &info, FileFailure *failure)
{
    return CreatedWriter<GifWriter>(failure, file, info);
}

#endif  // Q32PCX_WITH_GIF
