// Q32MISC: error presentation, byte fill, HiColor16 conversion, dialog start-up.
#include "support/q32misc.h"

#include <cstdio>
#include <cstring>

#include "support/cp1252.h"

namespace {

// Null at start, so reports go to stderr until a host sets a sink; setting null again restores
// that.
MiscReportSink reportSink;
void *reportContext;

}  // namespace

void WINAPI MiscSetReportSink(MiscReportSink sink, void *context)
{
    reportSink = sink;
    reportContext = context;
}

void WINAPI MiscReportError(INT areaCode, INT routineCode, INT siteCode, INT messageId, LPCSTR text)
{
    if (reportSink) {
        reportSink(reportContext, areaCode, routineCode, siteCode, messageId, text);
        return;
    }
    // A character can take 3 bytes in UTF-8, so at least 341 characters fit; longer texts are cut.
    char utf8[1024];
    Cp1252ToUtf8(text, utf8, sizeof utf8);
    std::fprintf(stderr, "Q32PCX %d/%d/%d (%d): %s\n", areaCode, routineCode, siteCode, messageId,
                 utf8);
}

void WINAPI MiscFillBytes(LPVOID dest, LPCVOID pattern, INT patternLength, INT count)
{
    if (count <= 0 || patternLength <= 0)
        return;
    BYTE *out = (BYTE *)dest;
    const BYTE *source = (const BYTE *)pattern;
    if (patternLength == 1) {
        std::memset(out, source[0], (size_t)count);
        return;
    }
    // The last repeat may be partial: a 3-byte pattern over 7 bytes gives a b c a b c a.
    for (INT i = 0; i < count; ++i)
        out[i] = source[i % patternLength];
}

void WINAPI MiscConvertHiColor(LPVOID dest, LPCVOID source, INT count)
{
    BYTE *out = (BYTE *)dest;
    const BYTE *in = (const BYTE *)source;
    // Reads 2 bytes and writes 3 per pixel, so converting in place would overwrite input not yet
    // read.
    for (INT i = 0; i < count; ++i, in += 2, out += 3) {
        // Built byte by byte, so neither alignment nor the machine's byte order matters.
        unsigned pixel = (unsigned)in[0] | ((unsigned)in[1] << 8);
        unsigned red = (pixel >> 11) & 0x1F;
        unsigned green = (pixel >> 5) & 0x3F;
        unsigned blue = pixel & 0x1F;
        // The top bits refill the low ones, so the full range is reached: 31 becomes 255, 16
        // becomes 132 and 0 stays 0.
        out[0] = (BYTE)((red << 3) | (red >> 2));
        out[1] = (BYTE)((green << 2) | (green >> 4));
        out[2] = (BYTE)((blue << 3) | (blue >> 2));
    }
}

void WINAPI MiscInitDialog(HWND, INT)
{
}
