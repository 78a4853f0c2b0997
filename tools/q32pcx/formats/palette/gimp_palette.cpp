/*
 * Turns the text of a GIMP palette into a Palette in one pass over the bytes, without copying
 * lines. Each line is cut out as a pair of pointers, trimmed of blanks, and then either checked as
 * the signature, skipped, or read as three channels. Everything is bounded by pointers and
 * lengths, not by a terminating NUL, so the text may hold any bytes. The first bad line ends the
 * parse, and the palette may then already hold the colours before it.
 */
#include "tools/q32pcx/formats/palette/gimp_palette.h"

#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line of the text, without its "\n" or "\r\n".
struct Line {
    const char *begin, *end;
    bool StartsWith(const char *prefix) const
    {
        // The length is compared first, so memcmp stays within the line even when it is shorter
        // than the prefix.
        size_t length = std::strlen(prefix);
        return (size_t)(end - begin) >= length && std::memcmp(begin, prefix, length) == 0;
    }
    // The line without blanks at either end.
    Line Trimmed() const
    {
        Line line = *this;
        while (line.begin < line.end && IsBlank(*line.begin))
            ++line.begin;
        while (line.end > line.begin && IsBlank(line.end[-1]))
            --line.end;
        return line;
    }
};

// A value of 0–255 at *at, ended by a blank or the line's end; false on anything else.
bool ReadChannel(const char **at, const char *end, int *value)
{
    const char *p = *at;
    while (p < end && IsBlank(*p))
        ++p;
    int digits = 0, number = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Three digits at most keep number under 1000, so it cannot overflow however long the run
        // is. "007" is read as 7, while "0255" is refused for its fourth digit.
        if (++digits > 3)
            return false;
        number = number * 10 + (*p++ - '0');
    }
    // The character after the digits is checked so that "12,34" or "12a" is not taken for 12. *at
    // moves on success alone, and then points just past the digits, where the next call skips the
    // blanks.
    if (digits == 0 || number > 255 || (p < end && !IsBlank(*p)))
        return false;
    *value = number;
    *at = p;
    return true;
}

std::string AtLine(int number) { return "line " + std::to_string(number) + ": "; }

}  // namespace

bool ParseGimpPalette(const char *text, size_t size, Palette *palette, FileFailure *failure)
{
    *palette = Palette{};
    const char *at = text, *end = text + size;
    if (size >= 3 && std::memcmp(at, "\xEF\xBB\xBF", 3) == 0)
        at += 3;  // a UTF-8 byte-order mark
    int number = 0;
    while (at < end) {
        const char *newline = static_cast<const char *>(std::memchr(at, '\n', (size_t)(end - at)));
        Line line{at, newline ? newline : end};
        at = newline ? newline + 1 : end;
        // The "\r" goes before trimming, since IsBlank does not count it as a blank.
        if (line.end > line.begin && line.end[-1] == '\r')
            --line.end;
        // Blank and comment lines are counted as well, so the number in a message is the one a
        // text editor shows.
        ++number;
        Line content = line.Trimmed();
        if (number == 1) {
            if (content.end - content.begin != 12 || std::memcmp(content.begin, "GIMP Palette", 12) != 0)
                return FailInput(failure, "not a GIMP palette (its first line is not \"GIMP Palette\")");
            continue;
        }
        if (content.begin == content.end || *content.begin == '#' || content.StartsWith("Name:") ||
            content.StartsWith("Columns:"))
            continue;
        int rgb[3];
        const char *p = content.begin;
        for (int &channel : rgb) {
            if (!ReadChannel(&p, content.end, &channel))
                return FailInput(failure, AtLine(number) + "not a colour (three values 0 to 255, then a name)");
        }
        // Checked before the store, as the 257th colour would be written past the 256 entries.
        // Comments and blank lines after the 256th colour are still accepted.
        if (palette->count == 256)
            return FailInput(failure, AtLine(number) + "more than 256 colours");
        for (int c = 0; c < 3; ++c)
            palette->rgb[3 * palette->count + c] = (uint8_t)rgb[c];
        ++palette->count;
    }
    // number is still 0 when the loop had no line to read: an empty text, or one that is just a
    // byte-order mark.
    if (number == 0)
        return FailInput(failure, "not a GIMP palette (the file is empty)");
    if (palette->count == 0)
        return FailInput(failure, "the palette has no colour");
    return true;
}
