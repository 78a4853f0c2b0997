// TIFF files read through libtiff: every directory a page; strips and tiles; none,
// PackBits, LZW, Deflate, CCITT RLE, G3 and G4 (the horizontal predictor and FillOrder 2
// undone by libtiff); 1, 2, 4, 8 and 16-bit grey (MinIsBlack or MinIsWhite), palette of
// 1 to 8 bits, 8 and 16-bit RGB, an alpha sample refused unless opaque; 16-bit samples as
// Gray16 and Rgb48 rows, or scaled to 8 bits when asked (depth8). Strips stream a
// row at a time; tiles a band of tiles at a time (bounded as held_frame.h says); an
// orientation other than top-left is applied on the whole frame. What is refused says so.
#if defined(Q32PCX_WITH_TIFF)

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "tools/q32pcx/image/held_frame.h"
#include "tools/q32pcx/image/image_formats.h"
#include "tools/q32pcx/formats/tiff/tiff_file.h"
#include "tools/q32pcx/image/tone_rows.h"

namespace {

// Turns one page of a TIFF file into rows of the tool's pixel forms. Open checks the page's
// fields, refuses what cannot be converted and sizes the buffers before pixels are decoded.
// ReadRow then brings the next stored row into raw_, from a strip or from the held band of tiles,
// and converts it into the caller's row. Rows come in stored order from the top, counted by
// rowsRead_; OpenTiffReader passes the orientation to UprightReader, which delivers the result.
const char *CompressionName(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG:
        return "JPEG";
    case COMPRESSION_JBIG:
        return "JBIG";
    case COMPRESSION_LZMA:
        return "LZMA";
    case COMPRESSION_ZSTD:
        return "Zstandard";
    case COMPRESSION_WEBP:
        return "WebP";
    default:
        return nullptr;
    }
}

// A scheme passes when it is in this list and the libtiff in use was also built with its codec.
bool CompressionRead(uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_LZW:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return TIFFIsCODECConfigured(compression) != 0;
    default:
        return false;
    }
}

class TiffReader : public RowReader {
public:
    bool Open(FILE *file, const ReadRequest &request, FileFailure *failure);
    bool ReadRow(uint8_t *row) override;
    int orientation() const { return orientation_; }

private:
    bool Fail(const std::string &why) { return FailInput(&failure_, why); }
    // Uses libtiff's first message, or the general text that failure() gives when none was
    // recorded.
    bool Damaged() { return Fail("damaged TIFF file: " + tiff_.failure().message); }
    bool ReadDirectory(const ReadRequest &request);
    bool ChooseForm(const ReadRequest &request);
    bool ReadRaw(int y);
    bool Convert(int line, uint8_t *row);
    bool ConvertWide(int line, uint8_t *row);

    TiffFile tiff_;
    uint32_t width_ = 0, height_ = 0;
    uint16_t bits_ = 1, samples_ = 1, photometric_ = 0;
    bool minIsWhite_ = false, alpha_ = false, wide_ = false;
    bool keepWide_ = false;  // 16-bit rows handed over as they are
    int orientation_ = 1;
    // Tiles: a band of tile rows across the image.
    bool tiled_ = false;
    uint32_t tileWidth_ = 0, tileHeight_ = 0;
    // band_ holds one row of tiles laid side by side as plain image rows; tile_ receives one
    // decoded tile before it is copied there.
    std::vector<uint8_t> band_, tile_;
    // The image row at the top of band_, or -1 while band_ holds no complete band.
    int64_t bandFirst_ = -1;
    // Bytes of one stored row. For tiles it covers whole tiles, padding included: 100 pixels of
    // 8-bit grey in tiles 64 wide take two tiles, so 128 bytes.
    size_t rawBytes_ = 0;
    std::vector<uint8_t> raw_;
    int rowsRead_ = 0;
};

bool TiffReader::Open(FILE *file, const ReadRequest &request, FileFailure *failure)
{
    // When libtiff could not open the file, failure_ is still empty and Damaged fills it from
    // libtiff's message. A refusal by ReadDirectory has set its own text, which is kept.
    if (!tiff_.Open(file, "r") || !ReadDirectory(request)) {
        if (failure_.message.empty())
            Damaged();
        *failure = failure_;
        return false;
    }
    return true;
}

bool TiffReader::ReadDirectory(const ReadRequest &request)
{
    TIFF *t = tiff_.get();
    // Pages count from 1 and directories from 0. Opening has already read the first directory, so
    // page 1 or less needs no move.
    if (request.page > 1 && !TIFFSetDirectory(t, (tdir_t)(request.page - 1)))
        return Fail("the TIFF file has no page " + std::to_string(request.page));
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width_) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height_))
        return Fail("damaged TIFF file: no image size");
    // Both checks come before the sizes are narrowed to int and before buffers are sized from
    // them.
    if (!CheckImageSize(width_, height_, &failure_) || !CheckRowMemory(width_, &failure_))
        return Fail("damaged TIFF file: " + failure_.message);
    info_.width = (int)width_;
    info_.height = (int)height_;
    uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits_);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples_);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    // A value outside 1 to 8 is taken as 1, top-left, rather than refused.
    orientation_ = orientation >= 1 && orientation <= 8 ? orientation : 1;
    if (!CompressionRead(compression)) {
        const char *name = CompressionName(compression);
        return Fail(std::string("TIFF files compressed with ") +
                    (name ? name : "scheme " + std::to_string(compression)).c_str() +
                    " are not read (none, PackBits, LZW, Deflate, CCITT G3 and G4 are): save it with one of those");
    }
    if (format != SAMPLEFORMAT_UINT)
        return Fail("TIFF files of signed or floating-point samples are not read");
    // With one sample a pixel both layouts store the same bytes, so the planar setting matters
    // from two samples on.
    if (planar != PLANARCONFIG_CONTIG && samples_ > 1)
        return Fail("TIFF files that store each colour in a plane of its own are not read: save it "
                    "with contiguous (chunky) samples");
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric_))
        return Fail("damaged TIFF file: no photometric interpretation");
    if (!ChooseForm(request))
        return false;
    float xResolution = 0, yResolution = 0;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    // A resolution that is missing, not positive, not a number or in no known unit is left out
    // without failing the page. The upper bound keeps the scaled value well within int64_t.
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xResolution) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &yResolution) &&
        xResolution > 0 && yResolution > 0 && xResolution < 1e9f && yResolution < 1e9f &&
        (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
        // Resolutions are kept in ten-thousandths of a dot per inch. 300 per inch gives 3000000;
        // 100 per centimetre times 25400 gives 2540000, which is 254 per inch.
        double scale = unit == RESUNIT_INCH ? 10000.0 : 25400.0;
        info_.xResolution = (int64_t)(xResolution * scale + 0.5);
        info_.yResolution = (int64_t)(yResolution * scale + 0.5);
    }
    tiled_ = TIFFIsTiled(t) != 0;
    uint64_t rawBytes = tiled_ ? 0 : (uint64_t)TIFFScanlineSize64(t);
    if (tiled_) {
        if (!TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth_) || !TIFFGetField(t, TIFFTAG_TILELENGTH, &tileHeight_) ||
            tileWidth_ == 0 || tileHeight_ == 0)
            return Fail("damaged TIFF file: a tile of no size");
        rawBytes = (uint64_t)TIFFTileRowSize64(t) * ((width_ + tileWidth_ - 1) / tileWidth_);
        uint64_t tileBytes = (uint64_t)TIFFTileSize64(t);
        // The tile sizes come from the file, so both limits are tested before tile_ and band_ are
        // allocated.
        if (!WholeFrameAllowed("tiled TIFF", rawBytes, tileHeight_, 1, &failure_) ||
            tileBytes == 0 || tileBytes > (uint64_t)tiffMaxSingleAllocation)
            return Fail(failure_.message.empty() ? "damaged TIFF file: tiles of no size, or beyond what the tool holds"
                                                 : failure_.message);
        tile_.resize((size_t)tileBytes);
        band_.resize((size_t)(rawBytes * tileHeight_));
    }
    // libtiff's size functions return 0 when they fail, so a zero here also covers sizes it could
    // not work out.
    if (rawBytes == 0)
        return Damaged();
    if (rawBytes > (uint64_t)tiffMaxSingleAllocation)
        return Fail("the TIFF image is " + std::to_string(width_) + " pixels wide: a row of it is beyond the " +
                    std::to_string(tiffMaxSingleAllocation >> 20) + " MB the tool reads at once");
    rawBytes_ = (size_t)rawBytes;
    raw_.resize(rawBytes_);
    return true;
}

// Settles the pixel form and the flags that Convert relies on: alpha_, wide_, keepWide_ and
// minIsWhite_. Convert does not test the sample layout again, so a combination let through here
// must be one it can handle.
bool TiffReader::ChooseForm(const ReadRequest &request)
{
    TIFF *t = tiff_.get();
    uint16_t extraCount = 0, *extra = nullptr;
    TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
    int colours = photometric_ == PHOTOMETRIC_RGB ? 3 : 1;
    // An extra sample the pixels do not hold (a file that names one without counting it in
    // its samples a pixel) is no alpha channel: the row has no byte for it.
    alpha_ = samples_ > colours && extraCount >= 1 && extra &&
             (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
    // One sample beyond the colours is allowed: RGB may have 3 or 4, the others 1 or 2. If the
    // extra one is not marked as alpha, its values are not looked at and the conversion steps over
    // it.
    if (samples_ < colours || samples_ > colours + 1)
        return Fail("TIFF files of " + std::to_string(samples_) + " samples a pixel with photometric " +
                    std::to_string(photometric_) + " are not read");
    // Below 8 bits Convert finds a pixel from x times the bits alone, which holds for one sample a
    // pixel.
    if (samples_ > colours && bits_ < 8)
        return Fail("TIFF files of " + std::to_string(bits_) + "-bit samples with an extra sample are not read");
    if (bits_ == 16) {
        wide_ = true;
        keepWide_ = !request.depth8;
        scaledFromWide_ = request.depth8;
        // Rows kept at 16 bits take twice the memory of the 8-bit ones, so the width is checked
        // again for them.
        if (keepWide_ && !CheckRowMemory(width_, &failure_, true))
            return Fail("damaged TIFF file: " + failure_.message);
    }
    switch (photometric_) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        minIsWhite_ = photometric_ == PHOTOMETRIC_MINISWHITE;
        if (bits_ != 1 && bits_ != 2 && bits_ != 4 && bits_ != 8 && bits_ != 16)
            return Fail("grey TIFF files of " + std::to_string(bits_) + " bits are not read (1, 2, 4, 8, 16 are)");
        info_.form = bits_ == 1 ? PixelForm::Bilevel : keepWide_ ? PixelForm::Gray16 : PixelForm::Gray8;
        return true;
    case PHOTOMETRIC_PALETTE: {
        // Tested before the shift below, so the palette has at most 256 entries. It also means an
        // Indexed8 row has one sample a pixel and no alpha.
        if (bits_ > 8 || samples_ != 1)
            return Fail("palette TIFF files of " + std::to_string(bits_) + " bits are not read (1 to 8 are)");
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b))
            return Fail("damaged TIFF file: a palette image without its colour map");
        info_.form = PixelForm::Indexed8;
        // The colour map has one entry for each value a sample can take: 4 bits give 16.
        info_.paletteCount = 1 << bits_;
        for (int i = 0; i < info_.paletteCount; ++i) {
            // The top 8 bits of each 16-bit entry, as the reference decoder takes them.
            info_.palette[3 * i] = (uint8_t)(r[i] >> 8);
            info_.palette[3 * i + 1] = (uint8_t)(g[i] >> 8);
            info_.palette[3 * i + 2] = (uint8_t)(b[i] >> 8);
        }
        return true;
    }
    case PHOTOMETRIC_RGB:
        if (bits_ != 8 && bits_ != 16)
            return Fail("RGB TIFF files of " + std::to_string(bits_) + " bits a sample are not read (8 and 16 are)");
        info_.form = keepWide_ ? PixelForm::Rgb48 : PixelForm::Rgb24;
        return true;
    case PHOTOMETRIC_SEPARATED:
        return Fail("CMYK TIFF files are not read: save it as RGB");
    case PHOTOMETRIC_YCBCR:
        return Fail("YCbCr TIFF files are not read: save it as RGB");
    default:
        return Fail("TIFF files of photometric interpretation " + std::to_string(photometric_) +
                    " are not read (grey, palette and RGB are)");
    }
}

// The stored row y, from its strip, or from the band of tiles that holds it.
bool TiffReader::ReadRaw(int y)
{
    TIFF *t = tiff_.get();
    // Rows are asked for in rising order, so libtiff can go on decoding a compressed strip instead
    // of starting it again.
    if (!tiled_)
        return TIFFReadScanline(t, raw_.data(), (uint32_t)y, 0) >= 0 || Damaged();
    // Rounds y down to the top of its band: with tiles 64 high, row 70 lies in the band that
    // starts at 64, as its row 6.
    int64_t first = (int64_t)(y / tileHeight_) * tileHeight_;
    if (first != bandFirst_) {
        // Cleared while the band is being filled, so that a tile that fails to decode does not
        // leave a half-filled band marked as usable.
        bandFirst_ = -1;
        size_t tileRow = (size_t)TIFFTileRowSize64(t);
        uint32_t across = (width_ + tileWidth_ - 1) / tileWidth_;
        for (uint32_t i = 0; i < across; ++i) {
            if (TIFFReadTile(t, tile_.data(), i * tileWidth_, (uint32_t)first, 0, 0) < 0)
                return Damaged();
            // libtiff delivers tiles at the right and bottom edges in full size, padding included.
            // band_ has room for whole tiles, so they need no special case.
            for (uint32_t r = 0; r < tileHeight_; ++r)
                memcpy(band_.data() + r * rawBytes_ + i * tileRow, tile_.data() + r * tileRow, tileRow);
        }
        bandFirst_ = first;
    }
    memcpy(raw_.data(), band_.data() + (size_t)(y - first) * rawBytes_, rawBytes_);
    return true;
}

// A row of 16-bit samples in the host's order (libtiff's) to big-endian, grey turned to
// MinIsBlack; an alpha sample checked as the scaled rows check it (it rounds to 255).
bool TiffReader::ConvertWide(int line, uint8_t *row)
{
    const uint16_t *raw = (const uint16_t *)raw_.data();
    const int colours = info_.form == PixelForm::Rgb48 ? 3 : 1;
    // XOR with 0xFFFF is the same as 65535 - v, so a stored 0 becomes 65535, white. RGB never sets
    // minIsWhite_, so its samples pass unchanged.
    const unsigned flip = minIsWhite_ ? 0xFFFF : 0;
    // Gathers the alpha of the whole row by AND: one sample that scales to less than 255 clears a
    // bit for good, and a single test after the loop finds it.
    unsigned opaque = 255;
    for (int x = 0; x < info_.width; ++x, raw += samples_) {
        for (int c = 0; c < colours; ++c, row += 2) {
            unsigned v = raw[c] ^ flip;
            row[0] = (uint8_t)(v >> 8);
            row[1] = (uint8_t)v;
        }
        if (alpha_)
            opaque &= Sample16To8(raw[samples_ - 1]);
    }
    if (opaque != 255)
        return Fail("the TIFF image has transparent pixels (line " + std::to_string(line + 1) +
                    "), which the tool does not carry: flatten it onto a background first");
    return true;
}

bool TiffReader::Convert(int line, uint8_t *row)
{
    if (keepWide_)
        return ConvertWide(line, row);
    const int w = info_.width;
    const uint8_t *raw = raw_.data();
    if (wide_) {
        // 16-bit samples in the host's order (libtiff's): to big-endian, then scaled.
        const uint16_t *wide = (const uint16_t *)raw;
        size_t count = (size_t)w * samples_;
        // Scales within the same buffer. Sample i is read from bytes 2i and 2i + 1 before byte i
        // is written, so going upwards does not overwrite a sample that is still to be read.
        for (size_t i = 0; i < count; ++i)
            raw_[i] = Sample16To8(wide[i]);
        raw = raw_.data();
    }
    int step = samples_;
    // The alpha sample is the last of each pixel, because ChooseForm allows just one beyond the
    // colours. After this check it can be dropped without changing the picture.
    if (alpha_)
        for (int x = 0; x < w; ++x)
            if (raw[(size_t)x * step + step - 1] != 255)
                return Fail("the TIFF image has transparent pixels (line " + std::to_string(line + 1) +
                            "), which the tool does not carry: flatten it onto a background first");
    switch (info_.form) {
    case PixelForm::Bilevel: {
        size_t bytes = RowBytes(info_);
        // Bilevel rows have one sample a pixel, since an extra sample below 8 bits was refused, so
        // the packed bytes carry over whole. The tool's rows use 1 for white, hence the inversion
        // for MinIsWhite.
        for (size_t i = 0; i < bytes; ++i)
            row[i] = minIsWhite_ ? (uint8_t)~raw[i] : raw[i];
        return true;
    }
    case PixelForm::Indexed8:
    case PixelForm::Gray8: {
        // Samples that were 16 bits wide have been scaled to bytes above, so they are treated as
        // 8-bit here.
        int bits = wide_ ? 8 : bits_;
        int max = (1 << bits) - 1;
        for (int x = 0; x < w; ++x) {
            unsigned v;
            if (bits == 8)
                v = raw[(size_t)x * step];
            else
                v = (raw[(size_t)x * bits / 8] >> (8 - bits - (x * bits) % 8)) & max;
            if (info_.form == PixelForm::Gray8) {
                // Stretches the range to 0 to 255: a 4-bit 5 becomes 5 * 255 / 15 = 85, or 170
                // when the file is MinIsWhite. Palette indices are not stretched, as they point
                // into the colour map.
                v = v * 255 / max;
                row[x] = (uint8_t)(minIsWhite_ ? 255 - v : v);
            } else {
                row[x] = (uint8_t)v;
            }
        }
        return true;
    }
    // Rgb24: three bytes are taken from each pixel, and a step of 4 passes over the extra sample.
    default:
        for (int x = 0; x < w; ++x)
            memcpy(row + 3 * x, raw + (size_t)x * step, 3);
        return true;
    }
}

// The row count moves on after both the read and the conversion succeed, so a failed call leaves
// it at the same row. Messages count lines from 1.
bool TiffReader::ReadRow(uint8_t *row)
{
    if (rowsRead_ >= info_.height)
        return Fail("no more lines");
    if (!ReadRaw(rowsRead_)) {
        failure_.message += " (line " + std::to_string(rowsRead_ + 1) + ")";
        return false;
    }
    if (!Convert(rowsRead_, row))
        return false;
    ++rowsRead_;
    return true;
}

}  // namespace

std::unique_ptr<RowReader> OpenTiffReader(FILE *file, const ReadRequest &request, FileFailure *failure)
{
    auto reader = std::make_unique<TiffReader>();
    if (!reader->Open(file, request, failure))
        return nullptr;
    // Taken before the call below, because reader is moved from there and the order in which
    // arguments are evaluated is not fixed.
    int orientation = reader->orientation();
    return UprightReader(std::move(reader), orientation, "TIFF (turned by its orientation)", failure);
}

// Returns 0 with failure set when the file cannot be opened or has no directory. The stream is
// closed in either case, by TiffFile's destructor at the latest.
int CountTiffPages(FILE *file, FileFailure *failure)
{
    TiffFile tiff;
    if (!tiff.Open(file, "r")) {
        FailInput(failure, "damaged TIFF file: " + tiff.failure().message);
        return 0;
    }
    tdir_t pages = TIFFNumberOfDirectories(tiff.get());
    if (pages == 0) {
        std::string why = tiff.failure().message;
        // "libtiff failed" is the text failure() gives when it has no message; a plainer reason
        // replaces it. The comparison depends on the exact wording there, so the two must change
        // together.
        FailInput(failure, "damaged TIFF file: " + (why == "libtiff failed" ? std::string("no directory") : why));
    }
    // Larger counts are held at 65535, which also keeps the conversion to int in range.
    return pages > 65535 ? 65535 : (int)pages;
}

#endif  // Q32PCX_WITH_TIFF
