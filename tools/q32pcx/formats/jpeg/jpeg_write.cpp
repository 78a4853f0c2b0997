// JPEG files written through libjpeg-turbo, a row at a time: grey or RGB (4:2:0, as the
// common tools), at a quality of 1 to 100, with the resolution in the JFIF header.
#if defined(Q32PCX_WITH_JPEG)

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "tools/q32pcx/files/buffered_file.h"
#include "tools/q32pcx/image/image_formats.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

// manager is the first member, so the jpeg_error_mgr pointer libjpeg holds can be cast back to the
// whole JpegTrouble in OnError.
struct JpegTrouble {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
};

// libjpeg's default error_exit ends the process, and a replacement must not return. The text is
// formatted before the jump, while the error's parameters are at hand, and Fail reads it
// afterwards.
void OnError(j_common_ptr info)
{
    auto *trouble = (JpegTrouble *)info->err;
    (*info->err->format_message)(info, trouble->message);
    longjmp(trouble->jump, 1);
}

// The resolution comes in ten-thousandths of a dot per inch and is rounded to the nearest whole
// one: 725000 gives 730000 / 10000 = 73. The result is clamped to 1–65535, as the JFIF field has
// 16 bits and 0 is no density: 4000 rounds to 0 and becomes 1.
uint16_t Density(int64_t resolution)
{
    int64_t dpi = (resolution + 5000) / 10000;
    return (uint16_t)(dpi < 1 ? 1 : dpi > 65535 ? 65535 : dpi);
}

// Start, Put and End each call setjmp anew, since a jump buffer is valid only until the function
// that filled it returns. They return a bare false, and their callers build the message through
// Fail once the jump is over.
class JpegWriter : public RowWriter {
public:
    ~JpegWriter() override
    {
        if (created_)
            jpeg_destroy_compress(&jpeg_);
    }
    bool Create(FILE *file, const ImageInfo &info, int quality);
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    bool Start(const ImageInfo &info, int quality);
    bool Put(JSAMPROW row);
    bool End();
    bool Fail();

    BufferedFile file_;
    JpegTrouble trouble_;
    jpeg_compress_struct jpeg_{};
    // Set once jpeg_create_compress has returned, so the destructor leaves a struct alone that was
    // never set up, as after a refused size.
    bool created_ = false;
};

// A stream error takes precedence over libjpeg's text, since the system's error code says more
// about a failed write.
bool JpegWriter::Fail()
{
    if (ferror(file_.get()))
        FailWrite(&failure_, LastWriteErrorCode());
    else
        FailOutput(&failure_, std::string("cannot write the JPEG file: ") + trouble_.message);
    return false;
}

bool JpegWriter::Start(const ImageInfo &info, int quality)
{
    if (setjmp(trouble_.jump))
        return false;
    jpeg_create_compress(&jpeg_);
    created_ = true;
    jpeg_stdio_dest(&jpeg_, file_.get());
    jpeg_.image_width = (JDIMENSION)info.width;
    jpeg_.image_height = (JDIMENSION)info.height;
    bool grey = info.form == PixelForm::Gray8;
    jpeg_.input_components = grey ? 1 : 3;
    jpeg_.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. They also reset the density and
    // the quantization tables, so quality and resolution must come after, and all of it before
    // jpeg_start_compress.
    jpeg_set_defaults(&jpeg_);
    jpeg_set_quality(&jpeg_, quality, TRUE);
    if (info.xResolution > 0 && info.yResolution > 0) {
        jpeg_.density_unit = 1;
        jpeg_.X_density = Density(info.xResolution);
        jpeg_.Y_density = Density(info.yResolution);
    }
    jpeg_start_compress(&jpeg_, TRUE);
    return true;
}

bool JpegWriter::Create(FILE *file, const ImageInfo &info, int quality)
{
    file_.Adopt(file);
    if (info.width > 65500 || info.height > 65500) {  // libjpeg's JPEG_MAX_DIMENSION
        return FailOutput(&failure_, "the image (" + std::to_string(info.width) + " × " + std::to_string(info.height) +
                                     " pixels) is larger than a JPEG file can describe (65500 × 65500): "
                                     "write a TIFF or PNG file");
    }
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // an error and keeps err when it clears the struct.
    jpeg_.err = jpeg_std_error(&trouble_.manager);
    trouble_.manager.error_exit = OnError;
    return Start(info, quality) || Fail();
}

bool JpegWriter::Put(JSAMPROW row)
{
    if (setjmp(trouble_.jump))
        return false;
    jpeg_write_scanlines(&jpeg_, &row, 1);
    return true;
}

bool JpegWriter::WriteRow(const uint8_t *row)
{
    // libjpeg's row type is not const, but the compressor only reads the samples.
    return Put(const_cast<JSAMPROW>(row)) || Fail();
}

bool JpegWriter::End()
{
    if (setjmp(trouble_.jump))
        return false;
    jpeg_finish_compress(&jpeg_);
    return true;
}

// Ending the image writes libjpeg's remaining data to the stream, so it must precede Close. Close
// is checked too, because buffered bytes may fail to reach the disk only then.
bool JpegWriter::Finish()
{
    if (!End())
        return Fail();
    if (!file_.Close())
        return FailWrite(&failure_, LastWriteErrorCode());
    return true;
}

}  // namespace

std::unique_ptr<RowWriter> CreateJpegWriter(FILE *file, const ImageInfo &info, int quality,
                                            FileFailure *failure)
{
    return CreatedWriter<JpegWriter>(failure, file, info, quality);
}

#endif  // Q32PCX_WITH_JPEG
