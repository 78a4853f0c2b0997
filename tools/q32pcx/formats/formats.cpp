// The image formats `convert` reads and writes.
#include "tools/q32pcx/formats/formats.h"

#include <cstring>

#include "tools/q32pcx/formats/pcx/dcx.h"
#include "tools/q32pcx/files/path_name.h"

// Finds an image's format from its name or its first bytes, and gives the name messages use for
// it. FormatByName lowers an extension and looks it up, and FormatOfPath feeds it the extension of
// a path. FormatOfContent goes by signatures alone; FormatOfNamedContent starts from its answer
// and lets the name change it only to TGA. Nothing here opens a file, so callers supply the
// leading bytes and their count.
std::string Lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return text;
}

Format FormatByName(const std::string &ext)
{
    std::string e = Lower(ext);
    // One leading dot goes, so ".PPM" and "ppm" match alike; an empty string or a lone dot ends as
    // Unknown.
    if (!e.empty() && e[0] == '.')
        e.erase(0, 1);
    if (e == "pcx")
        return Format::Pcx;
    if (e == "png")
        return Format::Png;
    if (e == "ppm")
        return Format::Ppm;
    if (e == "pgm")
        return Format::Pgm;
    if (e == "pbm")
        return Format::Pbm;
    if (e == "pnm")
        return Format::Pnm;
    if (e == "dcx")
        return Format::Dcx;
    if (e == "bmp")
        return Format::Bmp;
    if (e == "gif")
        return Format::Gif;
    if (e == "tif" || e == "tiff")
        return Format::Tiff;
    if (e == "jpg" || e == "jpeg")
        return Format::Jpeg;
    if (e == "tga")
        return Format::Tga;
    if (e == "webp")
        return Format::Webp;
    return Format::Unknown;
}

Format FormatOfPath(const std::string &path)
{
    size_t dot = ExtensionStart(path);
    if (dot == path.size())
        return Format::Unknown;
    return FormatByName(path.substr(dot));
}

const char notAnImageReason[] =
    "not an image q32pcx reads: its content is none of PCX, DCX, PNG, PNM, BMP, GIF, TIFF, JPEG "
    "or WebP (a TGA file is known by its .tga name)";

Format FormatOfContent(const unsigned char *bytes, size_t count)
{
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Like the tests after it, this one looks at count before the bytes, so an empty or short head
    // is not read past its end.
    if (count >= 1 && bytes[0] == 10)
        return Format::Pcx;
    if (IsDcx(bytes, count))
        return Format::Dcx;
    if (count >= 8 && std::memcmp(bytes, pngSignature, 8) == 0)
        return Format::Png;
    // The digit is not told apart: P1 to P6 all give Pnm, while Ppm, Pgm and Pbm come only from a
    // name.
    if (count >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6')
        return Format::Pnm;
    if (count >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        return Format::Bmp;
    if (count >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
        return Format::Gif;
    // These signatures contain a zero byte, at which a string compare would stop; memcmp goes on
    // to the fourth byte.
    if (count >= 4 && (std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0))
        return Format::Tiff;
    if (count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return Format::Jpeg;
    if (count >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return Format::Webp;
    return Format::Unknown;
}

namespace {

// A TGA header's fixed fields as TGA writers set them: a known image type, a colour map
// only where the type takes one, a pixel depth the type has.
bool LooksLikeTga(const unsigned char *b, size_t count)
{
    if (count < 13)
        return false;
    int mapType = b[1], kind = b[2];
    bool known = kind == 1 || kind == 2 || kind == 3 || kind == 9 || kind == 10 || kind == 11;
    if (!known || mapType > 1)
        return false;
    // Masking with 7 drops the run-length bit: 9 & 7 is 1, so types 1 and 9 need map type 1, and
    // types 2, 3, 10 and 11 need 0.
    return ((kind & 7) == 1) == (mapType == 1);
}

}  // namespace

Format FormatOfNamedContent(const std::string &name, const unsigned char *bytes, size_t count)
{
    Format format = FormatOfContent(bytes, count);
    // A PCX file misnamed .tga stays PCX: if it starts 10, 5, 1, the 5 is too large for a map
    // type. A TGA file starting 10, 0, 2 passes and becomes TGA. Any other signature, such as
    // PNG's, outranks the name.
    if (FormatOfPath(name) == Format::Tga && (format == Format::Unknown || format == Format::Pcx) &&
        LooksLikeTga(bytes, count))
        return Format::Tga;
    return format;
}

const char *FormatName(Format format)
{
    switch (format) {
    case Format::Pcx:
        return "PCX";
    case Format::Dcx:
        return "DCX";
    case Format::Png:
        return "PNG";
    case Format::Ppm:
    case Format::Pgm:
    case Format::Pbm:
    case Format::Pnm:
        return "PNM";
    case Format::Bmp:
        return "BMP";
    case Format::Gif:
        return "GIF";
    case Format::Tiff:
        return "TIFF";
    case Format::Jpeg:
        return "JPEG";
    case Format::Tga:
        return "TGA";
    case Format::Webp:
        return "WebP";
    case Format::Unknown:
        break;
    }
    return "?";
}
