// The readers and writers of BMP, GIF, TIFF, JPEG, TGA and WebP. Each reader takes over an
// open file (closed on failure too) that it may seek in, and delivers rows as image_io.h's
// readers do; each writer takes over the stream it writes (also when it fails).
// A format whose library this build lacks is refused with a message saying so.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/q32pcx/image/image_io.h"

// Seeks a reader's file to offset from its start (64 bits in both lanes); false when the
// offset is beyond what the system seeks to.
inline bool SeekFileTo(FILE *file, uint64_t offset)
{
    if (offset > (uint64_t)INT64_MAX)
        return false;
#ifdef _WIN32
    return _fseeki64(file, (int64_t)offset, SEEK_SET) == 0;
#else
    return fseeko(file, (off_t)offset, SEEK_SET) == 0;
#endif
}

// What a reader is asked for.
struct ReadRequest {
    int page = 1;         // the page (GIF frame, TIFF directory) from 1
    bool depth8 = false;  // 16-bit samples scaled to 8 bits, else kept (Gray16, Rgb48)
};

// Where a whole frame must be held (an RLE BMP, a bottom-up TGA in RLE, GIF frames composed
// on their screen, TIFF tiles, a progressive JPEG, an orientation that turns the image,
// WebP), at most this many bytes of decoded pixels; beyond, the file is refused.
constexpr uint64_t wholeFrameMaxBytes = uint64_t(256) << 20;
// False with *failure (an input's) when a whole frame of width × height pixels of bytesPerPixel (in 64
// bits) is beyond wholeFrameMaxBytes or the memory this build addresses.
bool WholeFrameAllowed(const char *format, uint64_t width, uint64_t height,
                       uint64_t bytesPerPixel, FileFailure *failure);

// What a writer is asked for.
struct WriteRequest {
    int quality = -1;  // --quality: JPEG's (default 90), WebP's lossy one; -1 not given
};
std::unique_ptr<RowReader> OpenBmpReader(FILE *file, FileFailure *failure);
std::unique_ptr<RowReader> OpenTgaReader(FILE *file, FileFailure *failure);
std::unique_ptr<RowWriter> CreateBmpWriter(FILE *file, const ImageInfo &info, FileFailure *failure);
#ifdef Q32PCX_WITH_GIF
std::unique_ptr<RowReader> OpenGifReader(FILE *file, int page, FileFailure *failure);
int CountGifPages(FILE *file, FileFailure *failure);
std::unique_ptr<RowWriter> CreateGifWriter(FILE *file, const ImageInfo &info, FileFailure *failure);
#endif
#ifdef Q32PCX_WITH_TIFF
std::unique_ptr<RowReader> OpenTiffReader(FILE *file, const ReadRequest &request, FileFailure *failure);
int CountTiffPages(FILE *file, FileFailure *failure);
std::unique_ptr<RowWriter> CreateTiffWriter(FILE *file, const ImageInfo &info, FileFailure *failure);
// A TIFF file of several pages: Begin each page, its rows, then Finish the file.
class TiffPagesWriter {
public:
    virtual ~TiffPagesWriter() = default;
    virtual bool BeginPage(const ImageInfo &info) = 0;
    virtual bool WriteRow(const uint8_t *row) = 0;
    virtual bool Finish() = 0;
    // Why a page or the file failed: an output's.
    const FileFailure &failure() const { return failure_; }

protected:
    FileFailure failure_;
};
std::unique_ptr<TiffPagesWriter> CreateTiffPagesWriter(FILE *file, FileFailure *failure);
#endif
#ifdef Q32PCX_WITH_JPEG
std::unique_ptr<RowReader> OpenJpegReader(FILE *file, FileFailure *failure);
constexpr int jpegDefaultQuality = 90;
std::unique_ptr<RowWriter> CreateJpegWriter(FILE *file, const ImageInfo &info, int quality,
                                            FileFailure *failure);
#endif
#ifdef Q32PCX_WITH_WEBP
std::unique_ptr<RowReader> OpenWebpReader(FILE *file, FileFailure *failure);
// quality < 0: lossless.
std::unique_ptr<RowWriter> CreateWebpWriter(FILE *file, const ImageInfo &info, int quality,
                                            FileFailure *failure);
#endif
