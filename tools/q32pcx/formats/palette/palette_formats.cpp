/*
 * Reads JASC, RIFF and Adobe palettes into a Palette, and writes a Palette as GIMP, JASC or Adobe
 * bytes. ParsePalFile looks at the first bytes and hands the data to ParseRiff or, once the first
 * line is verified, to ParseJasc, which relies on that check. ParseActFile has no signature to go
 * by and judges by the size alone. The readers check each count and length before copying, so a
 * palette gets at most 256 colours. A failed read may leave some colours stored, but count is set
 * only at the end.
 */
#include "tools/q32pcx/formats/palette/palette_formats.h"

#include <cstring>

namespace {

// The next line of a text, without its "\n" or "\r\n"; false at the end.
bool NextLine(const char **at, const char *end, std::string *line)
{
    // A text that ends in "\n" gives no extra empty line: at then equals end. An empty line in the
    // middle is returned as an empty string with true.
    if (*at >= end)
        return false;
    const char *newline = static_cast<const char *>(std::memchr(*at, '\n', (size_t)(end - *at)));
    const char *stop = newline ? newline : end;
    line->assign(*at, (size_t)(stop - *at));
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    *at = newline ? newline + 1 : end;
    return true;
}

// Whole numbers 0–max separated by blanks, exactly count of them.
bool ReadNumbers(const std::string &line, int count, int max, int *values)
{
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        int digits = 0, number = 0;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
            // Five digits at most keep number at 99999 or less, so it cannot overflow before the
            // comparison with max.
            if (++digits > 5)
                return false;
            number = number * 10 + (line[at++] - '0');
        }
        // No digits means the line ended early or another character stands there: in "12a 5 6" the
        // second number starts at "a" and fails.
        if (digits == 0 || number > max)
            return false;
        values[i] = number;
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    // Nothing but blanks may follow the last number, so a JASC colour with a name after it, such
    // as "255 0 0 red", is refused.
    return at == line.size();
}

bool ParseJasc(const char *text, size_t size, Palette *palette, FileFailure *failure)
{
    const char *at = text, *end = text + size;
    std::string line;
    NextLine(&at, end, &line);  // "JASC-PAL", checked by the caller
    if (!NextLine(&at, end, &line) || line != "0100")
        return FailInput(failure, "line 2: not the JASC palette version \"0100\"");
    int count = 0;
    // The order of the tests matters: count is meaningful only once ReadNumbers has succeeded.
    // ReadNumbers holds it to 256 at most, and 0 is refused here.
    if (!NextLine(&at, end, &line) || !ReadNumbers(line, 1, 256, &count) || count < 1)
        return FailInput(failure, "line 3: not a count of colours from 1 to 256");
    for (int i = 0; i < count; ++i) {
        int rgb[3];
        if (!NextLine(&at, end, &line))
            return FailInput(failure, "the file ends after " + std::to_string(i) + " of its " + std::to_string(count) +
                                      " colours");
        if (!ReadNumbers(line, 3, 255, rgb))
            return FailInput(failure, "line " + std::to_string(4 + i) + ": not a colour (three values 0 to 255)");
        for (int c = 0; c < 3; ++c)
            palette->rgb[3 * i + c] = (uint8_t)rgb[c];
    }
    palette->count = count;
    return true;
}

// The top byte is widened before the shift, since 24 places could carry it into the sign bit of an
// int.
uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
unsigned Le16(const uint8_t *p) { return p[0] | p[1] << 8; }

bool ParseRiff(const uint8_t *data, size_t size, Palette *palette, FileFailure *failure)
{
    if (size < 12 || std::memcmp(data + 8, "PAL ", 4) != 0)
        return FailInput(failure, "a RIFF file, but not a palette (no \"PAL \" form)");
    // The chunks after the form type; "data" holds a LOGPALETTE: version, count, then
    // red, green, blue and flags a colour.
    size_t at = 12;
    // at never exceeds size, here or after a step, so the subtraction cannot wrap. Eight bytes are
    // the chunk's id and length.
    while (size - at >= 8) {
        uint32_t length = Le32(data + at + 4);
        if (std::memcmp(data + at, "data", 4) == 0) {
            // Compared with what is left after the chunk header, rather than by adding to at, so a
            // huge length cannot overflow the sum.
            if (length > size - at - 8)
                return FailInput(failure, "the palette's data chunk runs past the end of the file");
            const uint8_t *chunk = data + at + 8;
            if (length < 4)
                return FailInput(failure, "the palette's data chunk is too short");
            unsigned count = Le16(chunk + 2);
            if (count < 1 || count > 256) {
                return FailInput(failure, "the palette holds " + std::to_string(count) + " colours; 1 to 256 are read");
            }
            // Four bytes of version and count, then four a colour: 256 colours need 4 + 1024 =
            // 1028 bytes. A longer chunk is accepted and its rest ignored.
            if ((size_t)length < 4 + 4 * (size_t)count)
                return FailInput(failure, "the palette's data chunk is shorter than its " + std::to_string(count) +
                                          " colours");
            for (unsigned i = 0; i < count; ++i)
                std::memcpy(palette->rgb + 3 * i, chunk + 4 + 4 * i, 3);
            palette->count = (int)count;
            return true;
        }
        // Chunks are padded to an even length.
        uint64_t next = (uint64_t)at + 8 + length + (length & 1);
        if (next > size)
            break;
        at = (size_t)next;
    }
    return FailInput(failure, "a RIFF palette without a data chunk");
}

}  // namespace

bool PaletteTextOfExtension(const std::string &ext, PaletteText *kind)
{
    if (ext == "gpl")
        *kind = PaletteText::Gimp;
    else if (ext == "pal")
        *kind = PaletteText::Jasc;
    else if (ext == "act")
        *kind = PaletteText::Act;
    else
        return false;
    return true;
}

bool ParsePalFile(const uint8_t *data, size_t size, Palette *palette, FileFailure *failure)
{
    *palette = Palette{};
    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0)
        return ParseRiff(data, size, palette, failure);
    const char *text = reinterpret_cast<const char *>(data);
    // A byte-order mark is skipped for text alone; the RIFF test above needs its id at byte 0.
    size_t skip = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    std::string first;
    const char *at = text + skip;
    NextLine(&at, text + size, &first);
    while (!first.empty() && (first.back() == ' ' || first.back() == '\t'))
        first.pop_back();
    if (first != "JASC-PAL")
        return FailInput(failure, "not a palette (neither JASC text, whose first line is \"JASC-PAL\", nor RIFF)");
    // ParseJasc gets the text from its first line again, not from at, so that its line numbers
    // count from the start of the file.
    return ParseJasc(text + skip, size - skip, palette, failure);
}

bool ParseActFile(const uint8_t *data, size_t size, Palette *palette, FileFailure *failure)
{
    *palette = Palette{};
    if (size != 768 && size != 772)
        return FailInput(failure, "an Adobe colour table is 768 or 772 bytes, not " + std::to_string(size));
    int count = 256;
    if (size == 772) {
        // The count is big-endian, unlike the numbers in a RIFF file: bytes 00 10 are 16 colours,
        // 01 00 are 256. The transparent entry in the last two bytes is not read.
        count = data[768] << 8 | data[769];
        // Some writers put 0 for "all 256".
        if (count == 0)
            count = 256;
        if (count > 256) {
            return FailInput(failure,
                             "the colour table says it holds " + std::to_string(count) + " colours; 256 at most");
        }
    }
    std::memcpy(palette->rgb, data, 3 * (size_t)count);
    palette->count = count;
    return true;
}

std::string FormatPaletteFile(const Palette &palette, PaletteText kind)
{
    std::string out;
    auto colourLine = [&](int i, const char *end) {
        out += std::to_string(palette.rgb[3 * i]) + ' ' + std::to_string(palette.rgb[3 * i + 1]) + ' ' +
               std::to_string(palette.rgb[3 * i + 2]) + end;
    };
    switch (kind) {
    case PaletteText::Gimp:
        out = "GIMP Palette\nName: q32pcx\nColumns: 16\n#\n";
        for (int i = 0; i < palette.count; ++i)
            colourLine(i, ("\tIndex " + std::to_string(i) + "\n").c_str());
        break;
    case PaletteText::Jasc:
        out = "JASC-PAL\r\n0100\r\n" + std::to_string(palette.count) + "\r\n";
        for (int i = 0; i < palette.count; ++i)
            colourLine(i, "\r\n");
        break;
    case PaletteText::Act:
        out.assign(palette.rgb, palette.rgb + 768);
        // The count must be 0 to 256 here, or the length would wrap. At 256 nothing is cleared and
        // the file stays at 768 bytes. With 16 colours, 48 bytes are kept, 720 are cleared, and 00
        // 10 FF FF follows.
        std::memset(&out[3 * (size_t)palette.count], 0, 768 - 3 * (size_t)palette.count);
        if (palette.count < 256) {
            out += (char)(palette.count >> 8);
            out += (char)(palette.count & 0xFF);
            out += '\xFF';
            out += '\xFF';
        }
        break;
    }
    return out;
}
