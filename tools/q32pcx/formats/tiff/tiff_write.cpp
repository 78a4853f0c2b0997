// TIFF files written through libtiff, one page or several: 1-bit images as CCITT G4
// (MinIsWhite, as fax files are), grey and RGB as Deflate with the horizontal predictor,
// palette images as Deflate; 16-bit rows (Gray16, Rgb48) at 16 bits a sample; strips of
// about 256 KB; the resolution in dots per inch.
// libtiff seeks back to link each directory, so a TIFF file goes to a file, not a pipe.
#if defined(Q32PCX_WITH_TIFF)

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/q32pcx/files/update_stream.h"
#include "tools/q32pcx/image/image_formats.h"
#include "tools/q32pcx/formats/tiff/tiff_file.h"

namespace {

constexpr uint64_t stripBytes = 256 * 1024;

class TiffPages : public TiffPagesWriter {
public:
    bool Create(FILE *file);
    bool BeginPage(const ImageInfo &info) override;
    bool WriteRow(const uint8_t *row) override;
    bool Finish() override;

private:
    bool Fail()
    {
        FileFailure told = tiff_.failure();
        FailOutput(&failure_, "cannot write the TIFF file: " + told.message);
        failure_.diskFull = told.diskFull;
        return false;
    }

    TiffFile tiff_;
    ImageInfo info_;
    int pages_ = 0;
    uint32_t row_ = 0;
    std::vector<uint8_t> line_;
};

bool TiffPages::Create(FILE *file)
{
    if (!SeekFileTo(file, 0)) {
        fclose(file);
        return FailOutput(&failure_, "a TIFF file is written by seeking back in it, which this output cannot do: "
                                     "name an output file");
    }
    // libtiff reads the directories it has written to link the next one: the stream the
    // output gives is for writing only, its file is open for both.
    FILE *readable = UpdateStreamOf(file);
    fclose(file);
    if (!readable)
        return FailOutput(&failure_, std::string("cannot write the TIFF file: ") + strerror(errno));
    file = readable;
    if (!tiff_.Open(file, "w"))
        return Fail();
    return true;
}

bool TiffPages::BeginPage(const ImageInfo &info)
{
    TIFF *t = tiff_.get();
    if (pages_ > 0 && !TIFFWriteDirectory(t))
        return Fail();
    info_ = info;
    row_ = 0;
    ++pages_;
    uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t compression = COMPRESSION_ADOBE_DEFLATE, predictor = PREDICTOR_HORIZONTAL;
    switch (info.form) {
    case PixelForm::Bilevel:
        bits = 1, photometric = PHOTOMETRIC_MINISWHITE, compression = COMPRESSION_CCITTFAX4;
        predictor = PREDICTOR_NONE;
        break;
    case PixelForm::Indexed8:
        photometric = PHOTOMETRIC_PALETTE, predictor = PREDICTOR_NONE;
        break;
    case PixelForm::Rgb24:
        samples = 3, photometric = PHOTOMETRIC_RGB;
        break;
    case PixelForm::Gray16:
        bits = 16;
        break;
    case PixelForm::Rgb48:
        bits = 16, samples = 3, photometric = PHOTOMETRIC_RGB;
        break;
    default:
        break;
    }
    line_.assign(RowBytes(info), 0);
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, (uint32_t)info.width) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, (uint32_t)info.height) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits) && TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    if (ok && predictor != PREDICTOR_NONE)
        ok = TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
    uint64_t perStrip = stripBytes / (line_.size() ? line_.size() : 1);
    if (ok)
        ok = TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, (uint32_t)(perStrip < 1 ? 1 : perStrip > (uint64_t)info.height ? info.height : perStrip));
    if (ok && info.form == PixelForm::Indexed8) {
        uint16_t map[3][256] = {};
        for (int i = 0; i < info.paletteCount; ++i)
            for (int c = 0; c < 3; ++c)
                map[c][i] = (uint16_t)(info.palette[3 * i + c] * 257);
        ok = TIFFSetField(t, TIFFTAG_COLORMAP, map[0], map[1], map[2]);
    }
    if (ok && info.xResolution > 0 && info.yResolution > 0)
        ok = TIFFSetField(t, TIFFTAG_XRESOLUTION, (float)(info.xResolution / 10000.0)) &&
             TIFFSetField(t, TIFFTAG_YRESOLUTION, (float)(info.yResolution / 10000.0)) &&
             TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (ok && pages_ > 1)
        ok = TIFFSetField(t, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    return ok || Fail();
}

bool TiffPages::WriteRow(const uint8_t *row)
{
    if (info_.form == PixelForm::Bilevel) {
        // MinIsWhite: 0 is white, where the tool's rows have 1.
        for (size_t i = 0; i < line_.size(); ++i)
            line_[i] = (uint8_t)~row[i];
    } else if (IsWideForm(info_.form)) {
        // Our big-endian samples in the host's order, which libtiff takes.
        for (size_t i = 0; i < line_.size(); i += 2) {
            uint16_t v = (uint16_t)(row[i] << 8 | row[i + 1]);
            memcpy(line_.data() + i, &v, 2);
        }
    } else {
        memcpy(line_.data(), row, line_.size());
    }
    return TIFFWriteScanline(tiff_.get(), line_.data(), row_++, 0) >= 0 || Fail();
}

bool TiffPages::Finish()
{
    return tiff_.Close() || Fail();
}

// One page, as a RowWriter.
class TiffWriter : public RowWriter {
public:
    explicit TiffWriter(std::unique_ptr<TiffPagesWriter> pages) : pages_(std::move(pages)) {}
    bool WriteRow(const uint8_t *row) override { return pages_->WriteRow(row) || Fail(); }
    bool Finish() override { return pages_->Finish() || Fail(); }

private:
    bool Fail()
    {
        failure_ = pages_->failure();
        return false;
    }
    std::unique_ptr<TiffPagesWriter> pages_;
};

}  // namespace

std::unique_ptr<TiffPagesWriter> CreateTiffPagesWriter(FILE *file, FileFailure *failure)
{
    auto writer = std::make_unique<TiffPages>();
    if (!writer->Create(file)) {
        *failure = writer->failure();
        return nullptr;
    }
    return writer;
}

std::unique_ptr<RowWriter> CreateTiffWriter(FILE *file, const ImageInfo &info, FileFailure *failure)
{
    std::unique_ptr<TiffPagesWriter> pages = CreateTiffPagesWriter(file, failure);
    if (!pages)
        return nullptr;
    if (!pages->BeginPage(info)) {
        *failure = pages->failure();
        return nullptr;
    }
    return std::make_unique<TiffWriter>(std::move(pages));
}

#endif  // Q32PCX_WITH_TIFF
