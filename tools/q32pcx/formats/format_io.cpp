// Which reader and writer serve each of the formats of image_formats.h, and which this
// build lacks.
#include <string>

#include "tools/q32pcx/formats/format_io.h"

namespace {

#ifdef Q32PCX_WITH_GIF
// Maps a Format to the code that reads it, counts its pages or writes it. The have flags and the
// switch cases follow the same macros, so a reader or writer whose library is left out is refused
// by FormatAvailable before the switch is reached. The open, count and create functions take over
// the open FILE: they pass it on to the format's own function or close it before returning.
constexpr bool haveGif = true;
#else
constexpr bool haveGif = false;
#endif
#ifdef Q32PCX_WITH_TIFF
constexpr bool haveTiff = true;
#else
constexpr bool haveTiff = false;
#endif
#ifdef Q32PCX_WITH_JPEG
constexpr bool haveJpeg = true;
#else
constexpr bool haveJpeg = false;
#endif
#ifdef Q32PCX_WITH_WEBP
constexpr bool haveWebp = true;
#else
constexpr bool haveWebp = false;
#endif

}  // namespace

bool FormatAvailable(Format format, FileFailure *failure, FailureKind kind)
{
    // Only the four optional formats can fail this test. PCX, PNG and Unknown pass it too, so true
    // does not promise a case in the switches below; their default branches catch those.
    bool available = (format != Format::Gif || haveGif) && (format != Format::Tiff || haveTiff) &&
                     (format != Format::Jpeg || haveJpeg) && (format != Format::Webp || haveWebp);
    if (!available)
        FailAs(failure, kind,
               std::string(FormatName(format)) +
                   " is not available in this build (the native build reads and writes it)");
    return available;
}

std::unique_ptr<RowReader> OpenFormatReader(Format format, FILE *file, const ReadRequest &request,
                                            FileFailure *failure)
{
    if (!FormatAvailable(format, failure)) {
        fclose(file);
        return nullptr;
    }
    (void)request;
    switch (format) {
    case Format::Bmp:
        return OpenBmpReader(file, failure);
    case Format::Tga:
        return OpenTgaReader(file, failure);
#ifdef Q32PCX_WITH_GIF
    case Format::Gif:
        return OpenGifReader(file, request.page, failure);
#endif
#ifdef Q32PCX_WITH_TIFF
    case Format::Tiff:
        return OpenTiffReader(file, request, failure);
#endif
#ifdef Q32PCX_WITH_JPEG
    case Format::Jpeg:
        return OpenJpegReader(file, failure);
#endif
#ifdef Q32PCX_WITH_WEBP
    case Format::Webp:
        return OpenWebpReader(file, failure);
#endif
    default:
        fclose(file);
        FailInput(failure, "no reader for the format");
        return nullptr;
    }
}

int CountFormatPages(Format format, FILE *file, FileFailure *failure)
{
    switch (format) {
#ifdef Q32PCX_WITH_GIF
    case Format::Gif:
        return CountGifPages(file, failure);
#endif
#ifdef Q32PCX_WITH_TIFF
    case Format::Tiff:
        return CountTiffPages(file, failure);
#endif
    // GIF or TIFF in a build without its library also lands here and counts as 1 page; the refusal
    // comes from OpenFormatReader when that page is opened.
    default:
        (void)failure;
        fclose(file);
        return 1;
    }
}

std::unique_ptr<RowWriter> CreateFormatWriter(Format format, FILE *file, const ImageInfo &info,
                                              const WriteRequest &request, FileFailure *failure)
{
    if (!FormatAvailable(format, failure, FailureKind::Output)) {
        fclose(file);
        return nullptr;
    }
    (void)request;
    switch (format) {
    case Format::Bmp:
        return CreateBmpWriter(file, info, failure);
#ifdef Q32PCX_WITH_GIF
    case Format::Gif:
        return CreateGifWriter(file, info, failure);
#endif
#ifdef Q32PCX_WITH_TIFF
    case Format::Tiff:
        return CreateTiffWriter(file, info, failure);
#endif
#ifdef Q32PCX_WITH_JPEG
    case Format::Jpeg:
        // A negative quality is replaced by jpegDefaultQuality, while 0 and up pass through
        // unchanged. The WebP writer below gets the value as it is, negative included.
        return CreateJpegWriter(file, info, request.quality < 0 ? jpegDefaultQuality : request.quality,
                                failure);
#endif
#ifdef Q32PCX_WITH_WEBP
    case Format::Webp:
        return CreateWebpWriter(file, info, request.quality, failure);
#endif
    // TGA passes FormatAvailable because it can be read, so its refusal as an output has to happen
    // here.
    default:
        fclose(file);
        FailOutput(failure, "TGA files are read, not written: write a PNG, TIFF or BMP file instead");
        return nullptr;
    }
}
