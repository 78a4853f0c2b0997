/*
 * Writes an image as a PCX file in two stages. The pixels are first converted to the line layout
 * of the chosen data type, with a palette where the type needs one; this stage is where colours
 * that do not fit are refused. The lines are then handed to the module one at a time under its
 * lock, and the finished scratch file is read back into memory. The size and buffer checks at the
 * entry come first, because the conversion indexes pixels and palette without checking again.
 */
#include "desktop/core/encode.h"

#include <cmath>
#include <cstring>
#include <map>
#include <new>

#include "desktop/core/byte_file.h"
#include "desktop/core/decode.h"
#include "desktop/core/module.h"
#include "host/english.h"
#include "host/host.h"
#include "host/module_lock.h"

namespace {

struct TypeName {
    const char *name;
    int dataType;
};

// Read in both directions: from name to type for callers and from type to name for refusals.
const TypeName typeNames[] = {
    {"truecolor24", TrueColor24}, {"hicolor16", HiColor16}, {"indexed256", Indexed256},
    {"gray256", Gray256},         {"indexed16", Indexed16}, {"blackwhite", BlackWhite},
};

const char *NameOf(int dataType)
{
    for (const TypeName &type : typeNames)
        if (type.dataType == dataType)
            return type.name;
    return "?";
}

// The lines the module is given, in the form of the data type, and the palette.
struct Lines {
    size_t lineBytes = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> palette;  // 3 bytes an entry
};

// The image's distinct colours in order of appearance, and each pixel's index among
// them; false as soon as there are more than room.
bool IndexColours(const std::vector<uint8_t> &rgb, size_t pixels, size_t room, Lines *lines)
{
    // Maps a packed colour to its index; (255, 128, 0) has the key 0xFF8000. An index fits a byte
    // because room is at most 256.
    std::map<uint32_t, uint8_t> seen;
    lines->bytes.resize(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t *p = rgb.data() + 3 * i;
        uint32_t key = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        auto found = seen.find(key);
        if (found == seen.end()) {
            // Tested only for a colour not seen before: with room 16, a sixteenth colour is
            // accepted and a seventeenth fails. A failure leaves lines partly filled.
            if (seen.size() == room)
                return false;
            // The index is the number of colours before this one, so the first gets 0. The palette
            // grows in the same step, which keeps colour n at byte 3 * n.
            found = seen.emplace(key, (uint8_t)seen.size()).first;
            lines->palette.insert(lines->palette.end(), p, p + 3);
        }
        lines->bytes[i] = found->second;
    }
    return true;
}

bool Refuse(int dataType, const char *holds, std::string *error)
{
    *error = std::string(NameOf(dataType)) + " " + holds +
             ", and the image has other colours (colours are not reduced; truecolor24 holds them)";
    return false;
}

// The image's pixels in the data type's line form, exactly, or a refusal.
bool MakeLines(const DesktopImage &image, int dataType, Lines *lines, std::string *error)
{
    size_t width = (size_t)image.width, pixels = width * (size_t)image.height;
    // Indexed images keep their own palette where it fits the type.
    size_t room = dataType == Indexed16 ? 16 : 256;
    // The palette is taken over whole, unused and duplicate entries included, so indexes keep
    // their meaning. A palette of 17 or more entries asked for as Indexed16 goes through RGB
    // instead, and still passes if the pixels use no more than 16 distinct colours.
    if ((dataType == Indexed16 || dataType == Indexed256) && image.form == DesktopForm::Indexed8 &&
        image.palette.size() / 3 <= room) {
        lines->lineBytes = width;
        lines->bytes = image.pixels;
        lines->palette = image.palette;
        return true;
    }
    if (dataType == BlackWhite && image.form == DesktopForm::Bilevel) {
        lines->lineBytes = DesktopRowBytes(DesktopForm::Bilevel, image.width);
        lines->bytes = image.pixels;
        return true;
    }
    // The remaining cases all start from RGB, whatever the image's form, so each type needs only
    // one conversion.
    std::vector<uint8_t> rgb(3 * pixels);
    DesktopToRgb(image, rgb.data(), 3 * width);
    switch (dataType) {
    case TrueColor24:
        lines->lineBytes = 3 * width;
        lines->bytes.swap(rgb);
        return true;
    case HiColor16:  // asked for by name: 5-6-5, the module's 16-bit colour
        lines->lineBytes = 2 * width;
        lines->bytes.resize(2 * pixels);
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t *p = rgb.data() + 3 * i;
            // The low bits are dropped, so this type does not keep every colour exactly. (255,
            // 128, 0) gives 31 << 11 | 32 << 5 = 0xFC00, stored low byte first as 00 FC.
            unsigned v = (unsigned)(p[0] >> 3) << 11 | (unsigned)(p[1] >> 2) << 5 | (p[2] >> 3);
            lines->bytes[2 * i] = (uint8_t)v;
            lines->bytes[2 * i + 1] = (uint8_t)(v >> 8);
        }
        return true;
    case Indexed16:
    case Indexed256:
        lines->lineBytes = width;
        if (!IndexColours(rgb, pixels, room, lines))
            return Refuse(dataType, room == 16 ? "holds 16 colours" : "holds 256 colours",
                          error);
        return true;
    case Gray256:
        lines->lineBytes = width;
        lines->bytes.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t *p = rgb.data() + 3 * i;
            if (p[0] != p[1] || p[1] != p[2])
                return Refuse(dataType, "holds grey levels only", error);
            lines->bytes[i] = p[0];
        }
        return true;
    case BlackWhite:
        lines->lineBytes = DesktopRowBytes(DesktopForm::Bilevel, image.width);
        // Starts all black: only white pixels set a bit, and the padding bits at a row's end stay
        // 0.
        lines->bytes.assign(lines->lineBytes * (size_t)image.height, 0);
        for (size_t y = 0; y < (size_t)image.height; ++y)
            for (size_t x = 0; x < width; ++x) {
                const uint8_t *p = rgb.data() + 3 * (y * width + x);
                bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
                // The OR is 0 only for pure black, so anything neither black nor full white is
                // refused, dark greys included.
                if (!white && (p[0] | p[1] | p[2]) != 0)
                    return Refuse(dataType, "holds black and white only", error);
                if (white)
                    lines->bytes[y * lines->lineBytes + x / 8] |= (uint8_t)(0x80 >> (x % 8));
            }
        return true;
    }
    *error = "unknown data type " + std::to_string(dataType);
    return false;
}

// The header's resolution: whole dots per inch in 16 bits, times 10000 in the block.
INT Resolution(double dpi)
{
    // Written as a negation so that NaN also gets 72 dpi, along with zero, negative and fractional
    // values below 1.
    if (!(dpi >= 1))
        return 720000;
    // The cap keeps the product within an INT: 65535 * 10000 is 655350000. A value of 300.4
    // becomes 300 and then 3000000.
    return (INT)(dpi > 65535 ? 65535 : std::lround(dpi)) * 10000;
}

bool WriteLines(const DesktopImage &image, int dataType, const Lines &lines,
                std::vector<uint8_t> *file, std::string *error)
{
    // Holds the module's lock until the function returns, through the write and the reading back.
    HostModuleCall call;
    const PcxModule *module = DesktopModule(error);
    if (!module)
        return false;
    // Stays 0 for the types that carry no palette.
    DWORD palette = 0;
    if (!lines.palette.empty()) {
        std::vector<PALETTEENTRY> entries;
        for (size_t i = 0; i + 2 < lines.palette.size(); i += 3)
            entries.push_back({lines.palette[i], lines.palette[i + 1], lines.palette[i + 2], 0});
        palette = HostCreatePalette(entries);
        if (!palette) {
            *error = "cannot create the palette";
            return false;
        }
    }
    HGLOBAL fileData = HostNewFileData(image.width, image.height, Resolution(image.xDpi),
                                       Resolution(image.yDpi), dataType, palette);
    if (!fileData) {
        // No block exists to hold the palette on this path, so it is deleted here; the later paths
        // free only the block.
        HostDeletePalette(palette);
        *error = "not enough memory";
        return false;
    }
    HFILE out = DesktopScratchFile(error);
    if (out == HFILE_ERROR) {
        HostFreeFileData(fileData);
        return false;
    }
    // The module pads each line in place to the file's even byte count.
    std::vector<uint8_t> line(lines.lineBytes + 16);
    HostLineProvider provider = [&](INT index, INT, DWORD, const void **next) -> INT_PTR {
        if (index < 0 || index >= image.height)
            return 0;
        // Each line is copied out first, because the rows in lines.bytes touch each other and
        // padding one in place would overwrite the start of the next.
        memcpy(line.data(), lines.bytes.data() + (size_t)index * lines.lineBytes, lines.lineBytes);
        *next = line.data();
        return 1;
    };
    INT result = HostWriteLines(*module, out, fileData, provider);
    HostFreeFileData(fileData);
    // Only 1 counts as success; any other result, positive ones included, is a failure.
    bool ok = result == 1;
    if (!ok) {
        std::vector<HostReport> reports = HostTakeReports();
        *error = reports.empty() ? "the module ended the write with " + std::to_string(result)
                                 : HostEnglishReport(reports.front());
    }
    // The file is read back only after a complete write, so a failed one leaves the caller's
    // vector alone. The scratch file is closed either way.
    ok = ok && DesktopBytesOfFile(out, file, error);
    HostCloseFile(out);
    return ok;
}

}  // namespace

int DesktopDataTypeNamed(const std::string &name)
{
    for (const TypeName &type : typeNames)
        if (name == type.name)
            return type.dataType;
    // DesktopEncode takes 0 as a request to choose the type itself, so a caller must catch an
    // unknown name before passing the result on.
    return 0;
}

int DesktopChosenDataType(const DesktopImage &image, bool indexWhenFits)
{
    switch (image.form) {
    case DesktopForm::Bilevel:
        return BlackWhite;
    case DesktopForm::Gray8:
        return Gray256;
    case DesktopForm::Indexed8:
        // Counts palette entries, not the colours in use: 48 bytes are 16 entries and give
        // Indexed16, one more entry gives Indexed256.
        return image.palette.size() / 3 <= 16 ? Indexed16 : Indexed256;
    case DesktopForm::Rgb24:
        break;
    }
    // Only Rgb24 images get here, so image.pixels is already the packed RGB that IndexColours
    // expects.
    if (indexWhenFits) {
        Lines probe;
        size_t pixels = (size_t)image.width * (size_t)image.height;
        if (IndexColours(image.pixels, pixels, 16, &probe))
            return Indexed16;
        // The failed first try left indexes and 16 colours behind, which the second would append
        // to.
        probe = Lines{};
        if (IndexColours(image.pixels, pixels, 256, &probe))
            return Indexed256;
    }
    return TrueColor24;
}

bool DesktopEncode(const DesktopImage &image, int dataType, std::vector<uint8_t> *file,
                   std::string *error)
{
    if (!DesktopImageFits(image.width, image.height, error))
        return false;
    // The header keeps an even count of bytes per line in 16 bits: 65535 pixels of one byte each
    // would round up to 65536, which does not fit.
    if (image.width > 65534 || image.height > 65535) {
        *error = "a PCX file holds at most 65534 x 65535 pixels";
        return false;
    }
    // MakeLines and DesktopToRgb rely on this exact match; a shorter buffer would be read past its
    // end.
    if (image.pixels.size() != DesktopRowBytes(image.form, image.width) * (size_t)image.height ||
        (image.form == DesktopForm::Indexed8 &&
         (image.palette.empty() || image.palette.size() > 768 || image.palette.size() % 3))) {
        *error = "the image's pixels or palette do not match its size and form";
        return false;
    }
    try {
        // RGB images become truecolor24 here without a colour count, as indexWhenFits is false.
        if (dataType == 0)
            dataType = DesktopChosenDataType(image, false);
        Lines lines;
        return MakeLines(image, dataType, &lines, error) &&
               WriteLines(image, dataType, lines, file, error);
    } catch (const std::bad_alloc &) {
        *error = "not enough memory";
        return false;
    }
}
