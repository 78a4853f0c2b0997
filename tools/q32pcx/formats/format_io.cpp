// Which reader and writer serve each of the formats of image_formats.h, and which this
// build lacks.
#include <string>

#include "tools/q32pcx/formats/format_io.h"

namespace {

#ifdef Q32PCX_WITH_GIF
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

bool FormatAvailable(Format format, std::string *error)
{
    bool available = (format != Format::Gif || haveGif) && (format != Format::Tiff || haveTiff) &&
                     (format != Format::Jpeg || haveJpeg) && (format != Format::Webp || haveWebp);
    if (!available)
        *error = std::string(FormatName(format)) +
                 " is not available in this build (the native build reads and writes it)";
    return available;
}

std::unique_ptr<RowReader> OpenFormatReader(Format format, FILE *file, const ReadRequest &request,
                                            std::string *error)
{
    if (!FormatAvailable(format, error)) {
        fclose(file);
        return nullptr;
    }
    (void)request;
    switch (format) {
    case Format::Bmp:
        return OpenBmpReader(file, error);
    case Format::Tga:
        return OpenTgaReader(file, error);
#ifdef Q32PCX_WITH_GIF
    case Format::Gif:
        return OpenGifReader(file, request.page, error);
#endif
#ifdef Q32PCX_WITH_TIFF
    case Format::Tiff:
        return OpenTiffReader(file, request, error);
#endif
#ifdef Q32PCX_WITH_JPEG
    case Format::Jpeg:
        return OpenJpegReader(file, error);
#endif
#ifdef Q32PCX_WITH_WEBP
    case Format::Webp:
        return OpenWebpReader(file, error);
#endif
    default:
        fclose(file);
        *error = "no reader for the format";
        return nullptr;
    }
}

int CountFormatPages(Format format, FILE *file, std::string *error)
{
    switch (format) {
#ifdef Q32PCX_WITH_GIF
    case Format::Gif:
        return CountGifPages(file, error);
#endif
#ifdef Q32PCX_WITH_TIFF
    case Format::Tiff:
        return CountTiffPages(file, error);
#endif
    default:
        (void)error;
        fclose(file);
        return 1;
    }
}

std::unique_ptr<RowWriter> CreateFormatWriter(Format format, FILE *file, const ImageInfo &info,
                                              const WriteRequest &request, std::string *error)
{
    if (!FormatAvailable(format, error)) {
        fclose(file);
        return nullptr;
    }
    (void)request;
    switch (format) {
    case Format::Bmp:
        return CreateBmpWriter(file, info, error);
#ifdef Q32PCX_WITH_GIF
    case Format::Gif:
        return CreateGifWriter(file, info, error);
#endif
#ifdef Q32PCX_WITH_TIFF
    case Format::Tiff:
        return CreateTiffWriter(file, info, error);
#endif
#ifdef Q32PCX_WITH_JPEG
    case Format::Jpeg:
        return CreateJpegWriter(file, info, request.quality < 0 ? jpegDefaultQuality : request.quality,
                                error);
#endif
#ifdef Q32PCX_WITH_WEBP
    case Format::Webp:
        return CreateWebpWriter(file, info, request.quality, error);
#endif
    default:
        fclose(file);
        *error = "TGA files are read, not written: write a PNG, TIFF or BMP file instead";
        return nullptr;
    }
}
