// The image files that `convert` reads and writes besides PCX: one row at a time, in one
// of a few pixel forms, so that a conversion never holds more than a line or two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "tools/q32pcx/failure/failure.h"

// How one row of pixels lies in memory.
enum class PixelForm {
    Bilevel,   // 1 bit per pixel, first pixel in bit 7; 1 is white (as in PCX and PNG)
    Gray8,     // 1 byte per pixel, 0 black to 255 white
    Indexed8,  // 1 byte per pixel, an index into the palette
    Rgb24,     // 3 bytes per pixel: red, green, blue
    Rgb565,    // 2 bytes per pixel, 5-6-5 little-endian: the host's 16-bit colour (output only)
    // 16 bits a sample, big-endian (as PNG and PNM store them): what a 16-bit input gives
    // when its output holds 16 bits (PNG, PNM, TIFF); every other path has it at 8 bits.
    Gray16,    // 2 bytes per pixel, 0 black to 65535 white
    Rgb48,     // 6 bytes per pixel: red, green, blue
};

// True for the forms of 16-bit samples.
inline bool IsWideForm(PixelForm form) { return form == PixelForm::Gray16 || form == PixelForm::Rgb48; }
// The 16-bit form of an 8-bit grey or RGB form, and back; other forms as they are.
PixelForm WideFormOf(PixelForm form);
PixelForm NarrowFormOf(PixelForm form);

struct ImageInfo {
    int width = 0;
    int height = 0;
    PixelForm form = PixelForm::Rgb24;
    int paletteCount = 0;              // entries of palette (Indexed8)
    uint8_t palette[256 * 3] = {};     // red, green, blue; unused entries stay 0
    // Dots per inch × 10000; 0 when the file gives none. 64 bits: a PNG's pHYs (up to
    // 2^32 − 1 dots per metre) times 254 does not fit 32.
    int64_t xResolution = 0;
    int64_t yResolution = 0;
};

// ---- sizes ----------------------------------------------------------------------------
// Every size that comes from a file is computed in 64 bits, through these, and checked
// before anything is allocated: size_t is 32 bits in the windows lane.

// *product = a × b; false when it does not fit 64 bits.
bool CheckedMultiply(uint64_t a, uint64_t b, uint64_t *product);
// The bytes of one row; exact for any width below 2^32.
uint64_t RowBytes64(PixelForm form, uint64_t width);
// The same for an image that CheckImageSize accepted: then it fits a size_t.
size_t RowBytes(PixelForm form, int width);
inline size_t RowBytes(const ImageInfo &info) { return RowBytes(info.form, info.width); }

// The image sizes the tool takes: 1 to 2147483647 pixels each way (an int). False with
// *failure saying why otherwise (an input's).
bool CheckImageSize(int64_t width, int64_t height, FileFailure *failure);
// Whether this build can address a row of the image in its widest form (RGB, of 16-bit
// samples where wide), with room
// for the padding the PCX writer adds (size_t is 32 bits in the windows lane). Every
// reader checks its header with both before it allocates.
bool CheckRowMemory(int64_t width, FileFailure *failure, bool wide = false);

// The largest image an output format describes. An image beyond it is refused before
// the output is created or a row allocated.
struct SizeLimits {
    const char *format;  // "a PCX file"
    int64_t width, height;
};
// (PCX's are in pcx_io.h; the PNG writer checks its own, png_rules.h, before it creates
// its file; PNM holds any size the tool takes.)
// False, with *failure saying why (an input's), when info's image is larger than limits.
bool FitsSizeLimits(const ImageInfo &info, const SizeLimits &limits, FileFailure *failure);
const char *PixelFormName(PixelForm form);

// True when every palette entry is a grey (red = green = blue) or, for the second,
// pure black or pure white: then the indexed image converts to that form exactly.
bool PaletteIsGray(const ImageInfo &info);
bool PaletteIsBlackWhite(const ImageInfo &info);

// A file being read row by row, top row first.
class RowReader {
public:
    virtual ~RowReader() = default;
    const ImageInfo &info() const { return info_; }
    // Fills RowBytes(info()) bytes; false with failure() set (an input's) on a damaged file.
    virtual bool ReadRow(uint8_t *row) = 0;
    const FileFailure &failure() const { return failure_; }
    // True when the file's samples are 16-bit and its rows come scaled to 8 bits (else a
    // 16-bit file's rows are Gray16 or Rgb48).
    bool scaledFromWide() const { return scaledFromWide_; }

protected:
    ImageInfo info_;
    FileFailure failure_;
    bool scaledFromWide_ = false;
};

// A file being written row by row, top row first; Finish() completes and closes it.
class RowWriter {
public:
    virtual ~RowWriter() = default;
    virtual bool WriteRow(const uint8_t *row) = 0;
    virtual bool Finish() = 0;
    // Why a write or Finish failed: an output's.
    const FileFailure &failure() const { return failure_; }

protected:
    FileFailure failure_;
};

// A writer into a stdio stream of its own, file_: closed with the writer where Finish
// did not close it.
class FileRowWriter : public RowWriter {
public:
    ~FileRowWriter() override
    {
        if (file_)
            fclose(file_);
    }

protected:
    // Closes file_ and forgets it; false when the last of its buffer cannot be written,
    // the system's reason left for the writer to tell (files/system_error.h).
    bool CloseFile();

    FILE *file_ = nullptr;
};

// A writer of type Writer made and its Create(arguments...) called: nullptr with *failure
// saying why when that fails.
template <class Writer, class... Arguments>
std::unique_ptr<RowWriter> CreatedWriter(FileFailure *failure, Arguments &&...arguments)
{
    auto writer = std::make_unique<Writer>();
    if (!writer->Create(std::forward<Arguments>(arguments)...)) {
        if (failure)
            *failure = writer->failure();
        return nullptr;
    }
    return writer;
}

enum class PnmKind { Ppm, Pgm, Pbm };

// Readers: nullptr with *failure set (an input's) when the file cannot be opened or is
// not one they can read. Writers write to a stream the caller has opened (the output's
// temporary) and close it, also when they fail (*failure then an output's); they take
// rows in the form their format holds: PNG any of the first four forms (info.form) or a
// 16-bit one, PPM Rgb24 or Rgb48 (or Indexed8 and Gray8, whose colours its writing
// thread looks up), PGM Gray8 or Gray16, PBM Bilevel.
// depth8: samples of more than 8 bits (PNM maxval above 255, 16-bit PNG) are scaled to 8
// bits, each rounded to the nearest; without it they come as Gray16 or Rgb48 (a PNM
// maxval below 65535 scaled up to the full 16 bits, each rounded, every level kept apart).
// A PNM stream from an open file, which the reader takes over (closed on failure too),
// read as it comes; fileBytes: what is left of it from here, -1 when that is not known.
// Memory that runs out throws std::bad_alloc, for the caller's guard (ConvertGuarded).
std::unique_ptr<RowReader> OpenPnmStream(FILE *file, int64_t fileBytes, FileFailure *failure,
                                         bool depth8 = false);
// The same from a regular file open at its start, in large reads; fileSize: its length
// when the caller has it from the system already (then not asked for again), else -1.
std::unique_ptr<RowReader> OpenPnmFile(FILE *file, int64_t fileSize, FileFailure *failure,
                                       bool depth8 = false);
std::unique_ptr<RowWriter> CreatePnmWriter(FILE *file, PnmKind kind, const ImageInfo &info,
                                           FileFailure *failure);
std::unique_ptr<RowReader> OpenPngReader(const char *path, FileFailure *failure, bool depth8 = false);
// compression: zlib's level, 0 (none) to 9 (smallest); the default is what the common
// tools write. The windows build's encoder (the platform's) has no level and ignores it.
constexpr int pngDefaultCompression = 6;
std::unique_ptr<RowWriter> CreatePngWriter(FILE *file, const ImageInfo &info, FileFailure *failure,
                                           int compression = pngDefaultCompression);

// The stdio buffer that readers and writers give their files: large, so that a row
// seldom costs a system call.
constexpr size_t imageFileBufferBytes = 1 << 20;
