/*
 * Decides what pixel form and palette an output gets, then rewrites rows into that form.
 * PlanTarget either fills the target's description or refuses it, and a RowConverter is built from
 * the source and that description. Its constructor does the work that depends on pixel values, by
 * filling lookup tables, so that Convert mostly copies table entries for each row. Convert does
 * not check colours itself: it relies on the refusals having kept out palettes and forms that the
 * target cannot hold. Convert is const and keeps nothing between rows, so rows can be converted in
 * any order.
 */
#include "tools/q32pcx/convert/convert_rows.h"

#include <cstring>

#include "module/filedata.h"

namespace {

struct TargetEntry {
    Target target;
    const char *name;
    int dataType;
};

// A dataType of 0 marks the targets that are not PCX types; PcxTargetByName relies on it to skip
// them, so "png" or "ppm" is not accepted as a type name. A new Target needs an entry here, or the
// lookups fall through to 0 and "?".
const TargetEntry targetNames[] = {
    {Target::PcxTrueColor24, "truecolor24", TrueColor24},
    {Target::PcxHiColor16, "hicolor16", HiColor16},
    {Target::PcxIndexed256, "indexed256", Indexed256},
    {Target::PcxGray256, "gray256", Gray256},
    {Target::PcxIndexed16, "indexed16", Indexed16},
    {Target::PcxBlackWhite, "blackwhite", BlackWhite},
    {Target::PngSame, "png", 0},
    {Target::Ppm, "ppm", 0},
    {Target::Pgm, "pgm", 0},
    {Target::Pbm, "pbm", 0},
};

// The palette that an indexed target gets from a source without one.
void SetBlackWhitePalette(ImageInfo *info)
{
    // Index 0 is black and index 1 white, matching the bit values of a 1-bit source, so each bit
    // can serve as its own palette index. The other entries are cleared.
    info->paletteCount = 2;
    memset(info->palette, 0, sizeof info->palette);
    memset(info->palette + 3, 255, 3);
}

// Entry i is the grey (i, i, i), so a grey byte is already the right index. RowConverter depends
// on this when it treats grey to indexed as a plain copy.
void SetGrayRampPalette(ImageInfo *info)
{
    info->paletteCount = 256;
    for (int i = 0; i < 256; ++i)
        memset(info->palette + 3 * i, i, 3);
}

// The text of a refusal, with the targets that keep every colour of the input.
std::string Refusal(const ImageInfo &source, const char *target, const char *why)
{
    std::string text = "refused: the image is ";
    if (source.form == PixelForm::Indexed8)
        text += "indexed with " + std::to_string(source.paletteCount) + " palette entries";
    else
        text += PixelFormName(source.form);
    // For a 40-entry palette refused as indexed16 the text reads "refused: the image is indexed
    // with 40 palette entries; indexed16 holds 16 colours, and the tool never reduces colours
    // (keep them with indexed256 or truecolor24, or .png)". The switch below closes the bracket
    // opened here.
    text += "; " + std::string(target) + " " + why +
            ", and the tool never reduces colours (keep them with ";
    switch (source.form) {
    case PixelForm::Gray8:
        return text + "gray256, indexed256 or truecolor24, or .pgm)";
    case PixelForm::Indexed8:
        return text + (source.paletteCount <= 16 ? "indexed16, " : "") +
               "indexed256 or truecolor24, or .png)";
    default:
        return text + "truecolor24, or .ppm or .png)";
    }
}

}  // namespace

int TargetDataType(Target target)
{
    for (const TargetEntry &entry : targetNames)
        if (entry.target == target)
            return entry.dataType;
    return 0;
}

const char *TargetName(Target target)
{
    for (const TargetEntry &entry : targetNames)
        if (entry.target == target)
            return entry.name;
    return "?";
}

bool PcxTargetByName(const std::string &name, Target *target)
{
    for (const TargetEntry &entry : targetNames)
        if (entry.dataType != 0 && name == entry.name) {
            *target = entry.target;
            return true;
        }
    return false;
}

Target AutomaticPcxTarget(const ImageInfo &source)
{
    switch (source.form) {
    case PixelForm::Bilevel:
        return Target::PcxBlackWhite;
    case PixelForm::Gray8:
        return Target::PcxGray256;
    case PixelForm::Indexed8:
        // The size of the palette decides, not the entries in use: 16 entries give indexed16, and
        // 17 give indexed256 even if the pixels use only a few of them.
        return source.paletteCount <= 16 ? Target::PcxIndexed16 : Target::PcxIndexed256;
    case PixelForm::Gray16:  // scaled to 8 bits before a PCX output
        return Target::PcxGray256;
    case PixelForm::Rgb24:
    case PixelForm::Rgb565:
    case PixelForm::Rgb48:
        break;
    }
    return Target::PcxTrueColor24;
}

// Since *out starts as a copy of source, a refusal leaves that copy in it, so it is a plan only
// when the result is true.
bool PlanTarget(const ImageInfo &source, Target target, ImageInfo *out, FileFailure *failure)
{
    *out = source;
    PixelForm from = source.form;
    switch (target) {
    // Returns before the palette is cleared below, so an indexed source keeps its palette.
    case Target::PngSame:
        return true;
    case Target::Ppm:
    case Target::PcxTrueColor24:
        out->form = PixelForm::Rgb24;
        break;
    case Target::PcxHiColor16:  // asked for by name: the user's choice of 16-bit colour
        out->form = PixelForm::Rgb565;
        break;
    case Target::Pgm:
    case Target::PcxGray256:
        // An indexed source passes if its palette is grey, because the converter then takes the
        // red component of each entry as the grey level.
        if (from == PixelForm::Rgb24 || (from == PixelForm::Indexed8 && !PaletteIsGray(source)))
            return FailInput(failure, Refusal(source, target == Target::Pgm ? "a PGM file" : "gray256",
                                              "holds grey levels only"));
        out->form = PixelForm::Gray8;
        break;
    case Target::Pbm:
    case Target::PcxBlackWhite:
        // Grey is refused by its form alone, even if its pixels happen to be only 0 and 255;
        // TargetMayFitPixels is what tells a caller that the pixels are worth examining.
        if (from == PixelForm::Rgb24 || from == PixelForm::Gray8 ||
            (from == PixelForm::Indexed8 && !PaletteIsBlackWhite(source)))
            return FailInput(failure,
                             Refusal(source, target == Target::Pbm ? "a PBM file" : "blackwhite",
                                     "holds black and white only"));
        out->form = PixelForm::Bilevel;
        break;
    case Target::PcxIndexed256:
    case Target::PcxIndexed16: {
        int room = target == Target::PcxIndexed16 ? 16 : 256;
        const char *name = target == Target::PcxIndexed16 ? "indexed16" : "indexed256";
        if (from == PixelForm::Rgb24)
            return FailInput(failure, Refusal(source, name, room == 16 ? "holds 16 colours"
                                                                       : "holds 256 colours"));
        // Grey counts as 256 possible levels, so it fits indexed256 but not indexed16. An indexed
        // source is judged by its paletteCount.
        if ((from == PixelForm::Gray8 && room < 256) ||
            (from == PixelForm::Indexed8 && source.paletteCount > room))
            return FailInput(failure, Refusal(source, name, "holds 16 colours"));
        out->form = PixelForm::Indexed8;
        // An indexed source needs no branch here: its palette came over with the copy of source,
        // and its indices stay valid.
        if (from == PixelForm::Bilevel)
            SetBlackWhitePalette(out);
        else if (from == PixelForm::Gray8)
            SetGrayRampPalette(out);
        break;
    }
    }
    // Keeps the rule that only an indexed plan carries a palette, so no entries of the source
    // linger in a grey or RGB description.
    if (out->form != PixelForm::Indexed8) {
        out->paletteCount = 0;
        memset(out->palette, 0, sizeof out->palette);
    }
    return true;
}

bool TargetMayFitPixels(const ImageInfo &source, Target target)
{
    switch (target) {
    case Target::Pgm:
    case Target::Pbm:
    case Target::PcxIndexed256:
    case Target::PcxGray256:
    case Target::PcxIndexed16:
    case Target::PcxBlackWhite:
        // PlanTarget accepts a 1-bit source for each of these targets, so there is no refusal that
        // a look at the pixels could lift. The remaining targets are not refused for any form.
        return source.form != PixelForm::Bilevel;
    default:
        return false;
    }
}

// Returning early leaves the tables uninitialised, which is sound only because Convert handles
// those same cases before it reads a table. A new case must keep the two in step.
RowConverter::RowConverter(const ImageInfo &source, const ImageInfo &target)
    : from_(source.form), to_(target.form), width_(source.width)
{
    // Grey to indexed keeps the bytes: the palette is the grey ramp.
    identity_ = from_ == to_ || (from_ == PixelForm::Gray8 && to_ == PixelForm::Indexed8);
    // A copy, 16-bit colour computed, or 16-bit samples between grey and RGB.
    if (identity_ || from_ == PixelForm::Rgb24 || IsWideForm(from_))
        return;
    memset(table_, 0, sizeof table_);
    // The colour of each possible source value, then that colour in the target's form.
    for (int v = 0; v < 256; ++v) {
        uint8_t rgb[3];
        if (from_ == PixelForm::Bilevel)
            memset(rgb, v ? 255 : 0, 3);
        else if (from_ == PixelForm::Gray8)
            memset(rgb, v, 3);
        else
            memcpy(rgb, source.palette + 3 * v, 3);
        // Entries are 3 bytes apart whatever the target, even when only 1 or 2 bytes are used, so
        // lookups multiply by 3 throughout.
        uint8_t *entry = table_ + 3 * v;
        switch (to_) {
        case PixelForm::Bilevel:
            // Reading red alone is enough because PlanTarget let through only black and white
            // palettes.
            entry[0] = rgb[0] == 255 ? 1 : 0;
            break;
        case PixelForm::Gray8:
            entry[0] = rgb[0];
            break;
        case PixelForm::Indexed8:  // from 1-bit or indexed: the value is the index
            entry[0] = (uint8_t)v;
            break;
        case PixelForm::Rgb24:
            memcpy(entry, rgb, 3);
            break;
        case PixelForm::Rgb565: {
            // Packs 5 bits of red, 6 of green and 5 of blue, low byte first. For (255, 128, 0)
            // that is 31 << 11 plus 32 << 5, or 0xFC00, stored as 00 FC.
            unsigned pixel = ((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3);
            entry[0] = (uint8_t)pixel;
            entry[1] = (uint8_t)(pixel >> 8);
            break;
        }
        case PixelForm::Gray16:  // 16-bit rows come from 16-bit rows only
        case PixelForm::Rgb48:
            break;
        }
    }
    if (to_ != PixelForm::Rgb24)
        return;
    for (int v = 0; v < 256; ++v) {
        rgbx_[v] = 0;
        // Copying bytes rather than shifting them into the integer keeps red first in memory on
        // any byte order.
        memcpy(&rgbx_[v], table_ + 3 * v, 3);
    }
    // The highest bit is the leftmost pixel: for v = 0xA0, pixels 0 and 2 are white and the other
    // six black.
    if (from_ == PixelForm::Bilevel)
        for (int v = 0; v < 256; ++v)
            for (int k = 0; k < 8; ++k)
                memset(bitRgb_[v] + 3 * k, (v & (0x80 >> k)) ? 255 : 0, 3);
}

void RowConverter::Convert(const uint8_t *in, uint8_t *out) const
{
    int width = width_;
    if (identity_) {
        memcpy(out, in, RowBytes(from_, width));
        return;
    }
    if (from_ == PixelForm::Gray16) {  // only to RGB of 16-bit samples
        for (int x = 0; x < width; ++x, in += 2, out += 6)
            for (int c = 0; c < 3; ++c)
                memcpy(out + 2 * c, in, 2);
        return;
    }
    if (from_ == PixelForm::Rgb48) {  // only to grey, of pixels that are grey
        for (int x = 0; x < width; ++x, in += 6, out += 2)
            memcpy(out, in, 2);
        return;
    }
    if (from_ == PixelForm::Rgb24) {  // only to 16-bit colour
        for (int x = 0; x < width; ++x, in += 3, out += 2) {
            unsigned pixel = ((in[0] >> 3) << 11) | ((in[1] >> 2) << 5) | (in[2] >> 3);
            out[0] = (uint8_t)pixel;
            out[1] = (uint8_t)(pixel >> 8);
        }
        return;
    }
    const uint8_t *table = table_;
    if (from_ == PixelForm::Bilevel) {
        // The two pixel values, expanded bit by bit.
        switch (to_) {
        case PixelForm::Gray8:
        case PixelForm::Indexed8: {
            // The entry for bit value 1 starts at byte 3. To grey the pair is 0 and 255, to
            // indexed it is 0 and 1.
            uint8_t zero = table[0], one = table[3];
            for (int x = 0; x < width; ++x)
                out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? one : zero;
            return;
        }
        case PixelForm::Rgb24: {
            // Eight pixels (24 bytes) per source byte, from a table made with the converter.
            int x = 0;
            for (; x + 8 <= width; x += 8, out += 24)
                memcpy(out, bitRgb_[in[x >> 3]], 24);
            // The last width % 8 pixels go singly, so that nothing is written past the row. With
            // width 20, two source bytes cover 16 pixels and the top four bits of the third give
            // the rest.
            for (; x < width; ++x, out += 3)
                memset(out, (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0, 3);
            return;
        }
        case PixelForm::Rgb565:
            for (int x = 0; x < width; ++x, out += 2)
                memset(out, (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0, 2);
            return;
        case PixelForm::Bilevel:
        case PixelForm::Gray16:
        case PixelForm::Rgb48:
            break;
        }
        return;
    }
    switch (to_) {
    case PixelForm::Bilevel: {
        size_t bytes = RowBytes(PixelForm::Bilevel, width);
        // The loop only sets bits, so the row must start at zero; this also leaves the padding
        // bits of the last byte clear. Pixel 10, if white, sets 1 << 5 in byte 1.
        memset(out, 0, bytes);
        for (int x = 0; x < width; ++x)
            out[x >> 3] |= (uint8_t)(table[3 * in[x]] << (7 - (x & 7)));
        return;
    }
    case PixelForm::Gray8:
    case PixelForm::Indexed8:
        for (int x = 0; x < width; ++x)
            out[x] = table[3 * in[x]];
        return;
    case PixelForm::Rgb24: {
        // One 4-byte store per pixel; the fourth byte is overwritten by the next pixel.
        int x = 0;
        // Stops one pixel early because a 4-byte store for the last pixel would run a byte past
        // the row. With width 3 the stores cover bytes 0–3 and 3–6, and the last pixel writes
        // bytes 6–8.
        for (; x + 1 < width; ++x, out += 3)
            memcpy(out, &rgbx_[in[x]], 4);
        for (; x < width; ++x, out += 3)
            memcpy(out, table + 3 * in[x], 3);
        return;
    }
    case PixelForm::Rgb565:
        for (int x = 0; x < width; ++x, out += 2) {
            const uint8_t *entry = table + 3 * in[x];
            out[0] = entry[0];
            out[1] = entry[1];
        }
        return;
    case PixelForm::Gray16:
    case PixelForm::Rgb48:
        return;
    }
}
