// The image formats `convert` reads and writes.
#include "tools/q32pcx/formats/formats.h"

#include <cstring>

#include "tools/q32pcx/formats/pcx/dcx.h"
#include "tools/q32pcx/files/path_name.h"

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
    return Format::Unknown;
}

Format FormatOfPath(const std::string &path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < BaseNameStart(path))
        return Format::Unknown;
    return FormatByName(path.substr(dot));
}

const char notAnImageReason[] =
    "not an image q32pcx reads: its content is not a PCX, not a DCX, not a PNG and not a PNM file";

Format FormatOfContent(const unsigned char *bytes, size_t count)
{
    static const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (count >= 1 && bytes[0] == 10)
        return Format::Pcx;
    if (IsDcx(bytes, count))
        return Format::Dcx;
    if (count >= 8 && std::memcmp(bytes, pngSignature, 8) == 0)
        return Format::Png;
    if (count >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6')
        return Format::Pnm;
    return Format::Unknown;
}
