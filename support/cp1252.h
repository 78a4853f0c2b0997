// Windows-1252 to UTF-8, for the texts that tools and the support library print.
#pragma once

#include <cstddef>

// Converts a NUL-terminated Windows-1252 text; the output is always NUL-terminated
// and cut at a character boundary when out is too small.
inline void Cp1252ToUtf8(const char *text, char *out, size_t size)
{
    // 0x80 to 0x9F; 0 marks the five undefined bytes, shown as U+FFFD.
    static const unsigned short high[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    size_t used = 0;
    if (size == 0)
        return;
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
        unsigned code = *p;
        if (code >= 0x80 && code < 0xA0)
            code = high[code - 0x80] ? high[code - 0x80] : 0xFFFD;
        char bytes[3];
        size_t n;
        if (code < 0x80) {
            bytes[0] = (char)code;
            n = 1;
        } else if (code < 0x800) {
            bytes[0] = (char)(0xC0 | (code >> 6));
            bytes[1] = (char)(0x80 | (code & 0x3F));
            n = 2;
        } else {
            bytes[0] = (char)(0xE0 | (code >> 12));
            bytes[1] = (char)(0x80 | ((code >> 6) & 0x3F));
            bytes[2] = (char)(0x80 | (code & 0x3F));
            n = 3;
        }
        if (used + n + 1 > size)
            break;
        for (size_t i = 0; i < n; ++i)
            out[used++] = bytes[i];
    }
    out[used] = '\0';
}
