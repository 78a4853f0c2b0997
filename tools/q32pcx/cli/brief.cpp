/*
 * Puts an image's name and the numbers of its FileData block on one line of text, without a
 * newline at the end. BriefLine starts from BriefName and appends one field after another in a
 * fixed order. The compression and the resolution are left out when they are empty or zero, so the
 * number of words varies.
 */
#include "tools/q32pcx/cli/brief.h"

#include "module/filedata.h"

namespace {

const char *DataTypeName(int dataType)
{
    switch (dataType) {
    case TrueColor24: return "truecolor24";
    case Indexed256: return "indexed256";
    case Indexed16: return "indexed16";
    case HiColor16: return "hicolor16";
    case Gray256: return "gray256";
    case BlackWhite: return "blackwhite";
    default: return "unknown-type";
    }
}

}  // namespace

std::string BriefName(const InputImage &image)
{
    // Page 0 gives the bare name; any other number follows it in brackets.
    return image.page ? image.name + "[" + std::to_string(image.page) + "]" : image.name;
}

std::string BriefLine(const InputImage &image, const FileData &block,
                      const std::string &compression)
{
    const PcxLayout &layout = block.layout;
    // The block counts in ten-thousandths of a dpi and the division drops the fraction: 960000
    // gives 96, 725000 gives 72.
    int xDpi = block.xResolution / 10000, yDpi = block.yResolution / 10000;
    // Appended a word at a time: GCC 12 at -O2 takes "literal" + std::string for an
    // overlapping copy (-Wrestrict).
    std::string line = BriefName(image);
    auto word = [&line](const std::string &text) {
        line += ' ';
        line += text;
    };
    line += ": PCX";
    word(std::to_string(block.width) + "x" + std::to_string(block.height));
    word(DataTypeName(block.dataType));
    word(std::to_string(layout.bitsPerPlane) + "-bit");
    word(std::to_string(layout.planes));
    line += layout.planes == 1 ? " plane" : " planes";
    // The dialog's text is French ("Compression RLE"): its method is the last word.
    if (!compression.empty())
        word(compression.substr(compression.rfind(' ') + 1));
    // One axis that is not zero is enough to print both: 96 and 0 give "96x0 dpi".
    if (xDpi || yDpi) {
        word(std::to_string(xDpi));
        if (xDpi != yDpi)
            line += 'x', line += std::to_string(yDpi);
        line += " dpi";
    }
    word(std::to_string(block.fileSize));
    line += " bytes";
    return line;
}
