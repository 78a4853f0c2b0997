/*
 * Recognises PCX and DCX data by its first bytes, decodes one page through the module and can
 * expand the result to RGB. A DCX page is a slice of the same buffer and takes the same path as a
 * plain PCX file. On that path the module's lock is taken first, the header is identified and
 * described, and the pixel lines are then read if wanted. Errors prefer the module's own report
 * over the local text, and running out of memory anywhere in a decode becomes an ordinary failure.
 */
#include "desktop/core/decode.h"

#include <cstring>
#include <new>

#include "desktop/core/byte_file.h"
#include "desktop/core/module.h"
#include "host/english.h"
#include "host/host.h"
#include "host/module_lock.h"
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

// The module's reports as one English line: the first is where the failure began.
std::string ReportsOr(const std::string &otherwise)
{
    std::vector<HostReport> reports = HostTakeReports();
    return reports.empty() ? otherwise : HostEnglishReport(reports.front());
}

bool FormOf(int dataType, DesktopForm *form)
{
    // HiColor16 has no form here, so an image of that type ends in Describe's error.
    switch (dataType) {
    case BlackWhite:
        *form = DesktopForm::Bilevel;
        return true;
    case Gray256:
        *form = DesktopForm::Gray8;
        return true;
    case Indexed16:
    case Indexed256:
        *form = DesktopForm::Indexed8;
        return true;
    case TrueColor24:
        *form = DesktopForm::Rgb24;
        return true;
    }
    return false;
}

// What the module's block says of the image; the palette for the indexed forms.
bool Describe(const FileData &block, DesktopImage *image, std::string *error)
{
    image->width = block.width;
    image->height = block.height;
    image->dataType = block.dataType;
    // The block holds dots per inch times 10000.
    image->xDpi = block.xResolution / 10000.0;
    // A block value of 720000 gives 72.0 dpi.
    image->yDpi = block.yResolution / 10000.0;
    if (!FormOf(block.dataType, &image->form)) {
        *error = "the module gave data type " + std::to_string(block.dataType) +
                 ", which is not read here";
        return false;
    }
    // The size is checked before ReadPixels computes row lengths from it.
    if (!DesktopImageFits(block.width, block.height, error))
        return false;
    if (image->form == DesktopForm::Indexed8) {
        std::vector<PALETTEENTRY> entries = HostPaletteEntries(block.palette);
        if (entries.empty() || entries.size() > 256) {
            *error = "the module gave an indexed image without a palette";
            return false;
        }
        // Entries are packed as three bytes without the flags, so entry n starts at 3 * n and the
        // count is size() / 3.
        image->palette.clear();
        for (const PALETTEENTRY &entry : entries)
            image->palette.insert(image->palette.end(), {entry.peRed, entry.peGreen, entry.peBlue});
    }
    return true;
}

// The module's lines appended one by one: memory grows only with lines the data really
// gives, whatever the header claims.
bool ReadPixels(const PcxModule &module, const HostImage &source, DesktopImage *image,
                std::string *error)
{
    size_t rowBytes = DesktopRowBytes(image->form, image->width);
    // Keeps the pixels of a row's last byte and clears the rest: width 11 leaves 3 pixels, 0xFF00
    // >> 3 is 0x1FE0, cut to 0xE0. A width divisible by 8 keeps the whole byte.
    uint8_t lastMask = (uint8_t)(image->width % 8 ? 0xFF00 >> (image->width % 8) : 0xFF);
    int rows = 0;
    HostLineSink sink = [&](INT, const BYTE *line, INT, DWORD) -> INT {
        // A line beyond the header's height is answered with 0 and not stored, so pixels never
        // exceeds height rows.
        if (rows == image->height)
            return 0;
        image->pixels.insert(image->pixels.end(), line, line + rowBytes);
        if (image->form == DesktopForm::Bilevel)
            image->pixels.back() &= lastMask;  // the file's padding bits
        ++rows;
        return 1;
    };
    INT result = HostReadLines(module, source, sink);
    // Both conditions count: a read that reports success but delivered too few lines is still a
    // failure, since DesktopToRgb walks all height rows.
    if (result > 0 && rows == image->height)
        return true;
    *error = ReportsOr("the module ended the read after " + std::to_string(rows) + " of " +
                       std::to_string(image->height) + " lines");
    return false;
}

bool DecodePcx(const uint8_t *bytes, size_t size, bool pixels, DesktopImage *image,
               std::string *error)
{
    // Declared first so that it is destroyed last: the lock covers the module lookup, every call
    // below and the release of the image.
    HostModuleCall call;
    const PcxModule *module = DesktopModule(error);
    if (!module)
        return false;
    HFILE file = DesktopFileOfBytes(bytes, size, error);
    if (file == HFILE_ERROR)
        return false;
    HostImage source;
    std::string hostError;
    if (!HostIdentifyOpenFile(*module, file, "image.pcx", &source, &hostError)) {
        *error = ReportsOr(hostError);
        return false;
    }
    FileData block;
    bool ok = HostCopyFileData(source.fileData, &block) && Describe(block, image, error);
    // Without pixels the line data is not read, so damage there goes unnoticed in a header-only
    // call.
    if (ok && pixels)
        ok = ReadPixels(*module, source, image, error);
    HostReleaseImage(&source);
    return ok;
}

}  // namespace

DesktopKind DesktopKindOf(const uint8_t *head, size_t size)
{
    // One byte is enough to turn most data away. Bytes 10, 5 already give Pcx and 10, 1 give
    // Other, while a lone 10, a leading 0xB1 with under 4 bytes, or no bytes at all give NeedMore.
    if (size >= 1 && head[0] != 10 && head[0] != 0xB1)
        return DesktopKind::Other;
    if (size >= 2 && head[0] == 10)
        return head[1] <= 5 && head[1] != 1 ? DesktopKind::Pcx : DesktopKind::Other;
    if (size < 4)
        return DesktopKind::NeedMore;
    return IsDcx(head, size) ? DesktopKind::Dcx : DesktopKind::Other;
}

bool DesktopDecode(const uint8_t *bytes, size_t size, int page, bool pixels, DesktopImage *image,
                   std::string *error)
{
    *image = DesktopImage{};
    try {
        // Other and NeedMore also go this way, so the module itself turns down data that is
        // neither format and its report reaches the caller.
        if (DesktopKindOf(bytes, size) != DesktopKind::Dcx) {
            if (page != 0) {
                *error = "a PCX file has one page";
                return false;
            }
            return DecodePcx(bytes, size, pixels, image, error);
        }
        // The parser sees at most the table's bytes but is told the full file size as well.
        DcxTable table = ParseDcxTable(bytes, size < dcxTableBytes ? size : dcxTableBytes, size);
        if (table.pages.empty()) {
            *error = "DCX: " + table.error;
            return false;
        }
        // Pages count from 0 in the code and from 1 in the messages. A negative page is caught
        // before the cast, which would turn it into a huge index.
        if (page < 0 || (size_t)page >= table.pages.size()) {
            *error = "the DCX file has " + std::to_string(table.pages.size()) + " pages, no page " +
                     std::to_string(page + 1);
            return false;
        }
        const DcxPage &chosen = table.pages[(size_t)page];
        // A bad entry fails only when its own page is asked for; the other pages stay readable.
        if (!chosen.ok()) {
            *error = "DCX page " + std::to_string(page + 1) + ": " + chosen.error;
            return false;
        }
        if (!DecodePcx(bytes + chosen.offset, (size_t)chosen.size(), pixels, image, error)) {
            *error = "DCX page " + std::to_string(page + 1) + ": " + *error;
            return false;
        }
        image->page = page;
        image->pages = (int)table.pages.size();
        return true;
    } catch (const std::bad_alloc &) {
        *image = DesktopImage{};
        *error = "not enough memory";
        return false;
    }
}

void DesktopToRgb(const DesktopImage &image, uint8_t *rgb, size_t stride)
{
    // The rows of image.pixels are packed without gaps, while stride may exceed 3 * width; the
    // bytes between output rows are left untouched. The image must have been decoded with its
    // pixels.
    size_t rowBytes = DesktopRowBytes(image.form, image.width);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t *in = image.pixels.data() + (size_t)y * rowBytes;
        uint8_t *out = rgb + (size_t)y * stride;
        for (int x = 0; x < image.width; ++x, out += 3) {
            switch (image.form) {
            case DesktopForm::Bilevel:
                // The leftmost pixel is the top bit: x = 10 tests 0x20 in byte 1. A set bit gives
                // white.
                memset(out, (in[x / 8] & (0x80 >> (x % 8))) ? 255 : 0, 3);
                break;
            case DesktopForm::Gray8:
                memset(out, in[x], 3);
                break;
            case DesktopForm::Indexed8: {
                // An index past the palette falls back to entry 0, as 20 does with 16 entries, so
                // the copy stays inside a palette that has at least one entry.
                size_t entry = in[x] < image.palette.size() / 3 ? in[x] : 0;
                memcpy(out, image.palette.data() + 3 * entry, 3);
                break;
            }
            case DesktopForm::Rgb24:
                memcpy(out, in + 3 * (size_t)x, 3);
                break;
            }
        }
    }
}
