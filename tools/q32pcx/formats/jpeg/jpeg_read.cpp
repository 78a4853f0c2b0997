// JPEG files read through libjpeg-turbo's scanline interface with its default settings
// (those of the reference decoders): baseline and progressive; grey stays grey, YCbCr and
// RGB give RGB, CMYK and YCCK are turned to RGB as the reference decoder does (Adobe's
// inverted samples known by its marker). Rows stream; libjpeg-turbo holds a progressive
// file's coefficients itself, within the memory limit set here. An EXIF orientation other
// than upright is applied, on the whole frame (bounded as held_frame.h says). A file that
// ends early fails at the first row libjpeg would have made up.
#if defined(Q32PCX_WITH_JPEG)

#include <csetjmp>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "tools/q32pcx/files/buffered_file.h"
#include "tools/q32pcx/image/held_frame.h"
#include "tools/q32pcx/image/image_formats.h"

namespace {

// The most memory libjpeg-turbo may take for one file, and the most scans it may go
// through (a progressive file of thousands of tiny scans costs time without end).
constexpr long jpegMemoryLimit = 256L << 20;
constexpr int jpegMaxScans = 1000;

struct JpegTrouble {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = "";
    bool endedEarly = false;
    bool tooManyScans = false;
};

void OnError(j_common_ptr info)
{
    auto *trouble = (JpegTrouble *)info->err;
    if (trouble->tooManyScans)
        snprintf(trouble->message, sizeof trouble->message, "more than %d scans", jpegMaxScans);
    else
        (*info->err->format_message)(info, trouble->message);
    longjmp(trouble->jump, 1);
}

void OnMessage(j_common_ptr info, int level)
{
    auto *trouble = (JpegTrouble *)info->err;
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        trouble->endedEarly = true;
}

void OnProgress(j_common_ptr info)
{
    auto *d = (j_decompress_ptr)info;
    if (d->is_decompressor && d->input_scan_number > jpegMaxScans) {
        ((JpegTrouble *)info->err)->tooManyScans = true;
        ERREXIT(info, JERR_NOT_COMPILED);  // its text is replaced by OnError
    }
}

uint16_t Get16(const uint8_t *p, bool little) { return little ? (uint16_t)(p[0] | p[1] << 8) : (uint16_t)(p[0] << 8 | p[1]); }
uint32_t Get32(const uint8_t *p, bool little)
{
    return little ? (uint32_t)Get16(p, true) | (uint32_t)Get16(p + 2, true) << 16
                  : (uint32_t)Get16(p, false) << 16 | Get16(p + 2, false);
}

// The orientation (1 to 8) that an APP1 EXIF block's first directory gives; 1 without.
int ExifOrientation(const uint8_t *data, size_t size)
{
    if (size < 14 || memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const uint8_t *tiff = data + 6;
    size_t length = size - 6;
    bool little = tiff[0] == 'I';
    if ((tiff[0] != 'I' && tiff[0] != 'M') || tiff[1] != tiff[0])
        return 1;
    uint32_t ifd = Get32(tiff + 4, little);
    if (ifd > length - 2 || ifd + 2 > length)
        return 1;
    unsigned entries = Get16(tiff + ifd, little);
    for (unsigned i = 0; i < entries; ++i) {
        uint64_t at = ifd + 2 + 12ull * i;
        if (at + 12 > length)
            return 1;
        const uint8_t *entry = tiff + at;
        if (Get16(entry, little) == 0x0112 && Get16(entry + 2, little) == 3) {
            unsigned value = Get16(entry + 8, little);
            return value >= 1 && value <= 8 ? (int)value : 1;
        }
    }
    return 1;
}

class JpegReader : public RowReader {
public:
    ~JpegReader() override
    {
        if (created_)
            jpeg_destroy_decompress(&jpeg_);
    }
    bool Open(FILE *file, FileFailure *failure);
    bool ReadRow(uint8_t *row) override;
    int orientation() const { return orientation_; }

private:
    bool Start();
    bool Scan(JSAMPROW line);
    bool Fail(const char *what);

    BufferedFile file_;
    JpegTrouble trouble_;
    jpeg_decompress_struct jpeg_{};
    jpeg_progress_mgr progress_{};
    bool created_ = false;
    bool cmyk_ = false, inverted_ = false;
    int orientation_ = 1;
    std::vector<uint8_t> line_;
    int rowsRead_ = 0;
};

bool JpegReader::Fail(const char *what)
{
    return FailInput(&failure_, std::string("damaged JPEG file: ") + (trouble_.message[0] ? trouble_.message : what));
}

// Everything that may longjmp, with no object that has a destructor.
bool JpegReader::Start()
{
    if (setjmp(trouble_.jump))
        return false;
    jpeg_create_decompress(&jpeg_);
    created_ = true;
    jpeg_.mem->max_memory_to_use = jpegMemoryLimit;
    progress_.progress_monitor = OnProgress;
    jpeg_.progress = &progress_;
    jpeg_stdio_src(&jpeg_, file_.get());
    jpeg_save_markers(&jpeg_, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&jpeg_, TRUE);
    return true;
}

bool JpegReader::Open(FILE *file, FileFailure *failure)
{
    file_.Adopt(file);
    jpeg_.err = jpeg_std_error(&trouble_.manager);
    trouble_.manager.error_exit = OnError;
    trouble_.manager.emit_message = OnMessage;
    if (!Start()) {
        Fail("");
        *failure = failure_;
        return false;
    }
    if (!CheckImageSize(jpeg_.image_width, jpeg_.image_height, failure))
        return false;
    // A progressive file's coefficients are held whole by libjpeg-turbo, 128 bytes a block
    // of each component at its sampling: bounded as a whole frame is, before it allocates
    // them.
    if (jpeg_.progressive_mode) {
        uint64_t blocks = 0;
        for (int i = 0; i < jpeg_.num_components; ++i) {
            const jpeg_component_info &c = jpeg_.comp_info[i];
            uint64_t across = ((uint64_t)jpeg_.image_width * c.h_samp_factor / jpeg_.max_h_samp_factor + 7) / 8;
            uint64_t down = ((uint64_t)jpeg_.image_height * c.v_samp_factor / jpeg_.max_v_samp_factor + 7) / 8;
            blocks += across * down;
        }
        if (blocks * 128 > wholeFrameMaxBytes)
            return FailInput(failure, "the progressive JPEG image (" + std::to_string(jpeg_.image_width) + " × " +
                                      std::to_string(jpeg_.image_height) + " pixels) is decoded whole, in " +
                                      std::to_string(blocks * 128 >> 20) + " MB: more than the " +
                                      std::to_string(wholeFrameMaxBytes >> 20) + " MB the tool holds at once");
    }
    for (jpeg_saved_marker_ptr marker = jpeg_.marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1)
            orientation_ = ExifOrientation(marker->data, marker->data_length);
    info_.width = (int)jpeg_.image_width;
    info_.height = (int)jpeg_.image_height;
    switch (jpeg_.jpeg_color_space) {
    case JCS_GRAYSCALE:
        jpeg_.out_color_space = JCS_GRAYSCALE;
        info_.form = PixelForm::Gray8;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        jpeg_.out_color_space = JCS_CMYK;
        cmyk_ = true;
        inverted_ = jpeg_.saw_Adobe_marker;
        info_.form = PixelForm::Rgb24;
        break;
    default:
        jpeg_.out_color_space = JCS_RGB;
        info_.form = PixelForm::Rgb24;
    }
    if (jpeg_.saw_JFIF_marker && jpeg_.X_density > 0 && jpeg_.Y_density > 0) {
        if (jpeg_.density_unit == 1)
            info_.xResolution = jpeg_.X_density * 10000LL, info_.yResolution = jpeg_.Y_density * 10000LL;
        else if (jpeg_.density_unit == 2)
            info_.xResolution = jpeg_.X_density * 25400LL, info_.yResolution = jpeg_.Y_density * 25400LL;
    }
    if (cmyk_)
        line_.resize((size_t)info_.width * 4);
    return true;
}

bool JpegReader::Scan(JSAMPROW line)
{
    if (setjmp(trouble_.jump))
        return false;
    if (rowsRead_ == 0)
        jpeg_start_decompress(&jpeg_);
    jpeg_read_scanlines(&jpeg_, &line, 1);
    return true;
}

bool JpegReader::ReadRow(uint8_t *row)
{
    if (rowsRead_ >= info_.height)
        return FailInput(&failure_, "no more lines");
    if (!Scan(cmyk_ ? line_.data() : row))
        return Fail("");
    if (trouble_.endedEarly)
        return FailInput(&failure_,
                         "damaged JPEG file: the file ends early (line " + std::to_string(rowsRead_ + 1) + ")");
    if (cmyk_) {
        // As the reference decoder turns CMYK to RGB: (255 − C) × (255 − K) / 255 for
        // red, M and Y likewise, rounded as its integer division by 255 rounds.
        auto times = [](unsigned a, unsigned b) {
            unsigned t = a * b + 128;
            return (uint8_t)(((t >> 8) + t) >> 8);
        };
        const uint8_t *p = line_.data();
        for (int x = 0; x < info_.width; ++x, p += 4, row += 3) {
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted_)
                c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            row[0] = times(c, k), row[1] = times(m, k), row[2] = times(y, k);
        }
    }
    ++rowsRead_;
    return true;
}

}  // namespace

std::unique_ptr<RowReader> OpenJpegReader(FILE *file, FileFailure *failure)
{
    auto reader = std::make_unique<JpegReader>();
    if (!reader->Open(file, failure))
        return nullptr;
    int orientation = reader->orientation();
    return UprightReader(std::move(reader), orientation, "JPEG (turned by its EXIF orientation)", failure);
}

#endif  // Q32PCX_WITH_JPEG
