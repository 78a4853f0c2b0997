// The display texts of the properties dialog: a shortened path, grouped numbers, byte
// sizes and the resolution. The user's "intl" settings are read afresh on every call, so
// a change shows in the next dialog without anything to reset.
#include <cstring>

#include "dialog/dialog.h"
#include "module/globals.h"
#include "resources/ids.h"

namespace {

constexpr INT longestPath = 260;
constexpr int64_t kilobyteThreshold = 101376;  // 99 x 1024: larger sizes show in Ko
constexpr int wsprintfLimit = 1024;  // wsprintfA writes at most this, the NUL included

// The thousands separator: one character at most; an empty setting gives none.
void ReadSeparator(char separator[2])
{
    GetProfileStringA("intl", "sThousand", ",", separator, 2);
}

void LoadFormat(UINT id, LPSTR out, int size)
{
    if (LoadStringA(moduleInstance, id, out, size) <= 0)
        out[0] = '\0';
}

// Plain signed decimal, digit by digit: wsprintfA has no 64-bit format.
void FormatNegative(int64_t value, LPSTR out)
{
    char digits[20];
    int count = 0;
    uint64_t magnitude = 0 - (uint64_t)value;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
}

}  // namespace

// Drops whole directories from the front, nearest the drive, until the text fits or no
// directory is left: the first three characters, "...\", what is left, the file name.
void CompactPath(LPSTR path, INT limit, int size)
{
    if (limit > longestPath)
        limit = longestPath;
    INT length = lstrlenA(path);
    if (length <= limit)
        return;

    INT lastBackslash = -1;
    for (INT i = 0; i < length; ++i) {
        if (path[i] == '\\')
            lastBackslash = i;
    }
    // A file in a root directory, or no directory at all: nothing can be dropped, so the
    // path is shown as it is.
    if (lastBackslash < 3)
        return;

    INT kept = 3;  // start of the directories still shown
    INT shown = length + 4;
    while (shown > limit && kept <= lastBackslash) {
        INT end = kept;
        while (path[end] != '\\')
            ++end;
        shown -= end - kept + 1;
        kept = end + 1;
    }
    if (7 + (length - kept) + 1 > size)
        return;
    std::memmove(path + 7, path + kept, (size_t)(length - kept + 1));
    std::memcpy(path + 3, "...\\", 4);
}

void FormatThousands(INT value, LPSTR out, int size)
{
    FormatThousandsWide(value, out, size);
}

// Groups of three digits from the top; inner groups always have three digits. A negative
// value (a count gone wrong in the host's block) is shown as it is, without grouping, so
// that the text always fits: "-2147483648" in FormatThousands' 14 characters.
void FormatThousandsWide(int64_t value, LPSTR out, int size)
{
    char text[groupedNumberSize];
    if (value < 0) {
        FormatNegative(value, text);
        lstrcpynA(out, text, size);
        return;
    }
    char separator[2];
    ReadSeparator(separator);

    uint64_t rest = (uint64_t)value;
    DWORD groups[7];  // 2^63 has 19 digits
    int count = 0;
    do {
        groups[count++] = (DWORD)(rest % 1000);
        rest /= 1000;
    } while (rest != 0);

    char *end = text + wsprintfA(text, "%lu", groups[--count]);
    while (count > 0)
        end += wsprintfA(end, "%s%03lu", separator, groups[--count]);
    lstrcpynA(out, text, size);
}

void FormatByteSize(int64_t bytes, LPSTR out, int size)
{
    char format[64];
    char number[groupedNumberSize];
    int64_t shown = bytes;
    UINT id = strBytes;
    if (bytes > kilobyteThreshold) {
        // Nearest whole kilobyte, halves up: (bytes + 512) / 1024 without the overflow.
        shown = bytes / 1024 + (bytes % 1024 >= 512 ? 1 : 0);
        id = strKilobytes;
    }
    LoadFormat(id, format, sizeof format);
    FormatThousandsWide(shown, number, sizeof number);
    char text[wsprintfLimit];
    wsprintfA(text, format, number);
    lstrcpynA(out, text, size);
}

void FormatResolution(INT resolution, LPSTR out, int size)
{
    char format[64];
    // Any value but 0 means inches. The sums are taken in 64 bits so that no resolution
    // overflows; the result shows its low 16 bits.
    bool metric = GetProfileIntA("intl", "iMeasure", 1) == 0;
    int64_t pixels = metric ? ((int64_t)resolution + 12700) / 25400
                            : ((int64_t)resolution + 5000) / 10000;
    LoadFormat(metric ? strPixelsPerCm : strPixelsPerInch, format, sizeof format);
    char text[wsprintfLimit];
    wsprintfA(text, format, (int)(WORD)pixels);
    lstrcpynA(out, text, size);
}
