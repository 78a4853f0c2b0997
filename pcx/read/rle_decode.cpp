// Run-length decoding of PCX pixel data, read through an 8 KB buffer.
//
// The data from byte 128 on is one unbroken sequence of tokens for the whole image (the
// tokens are drawn in pcx/format.h).
//
// A line is planes x bytesPerLine bytes, plane 0 first. Runs do not restart at plane or line
// boundaries: a run may carry on into the next plane, and into the next line. A run cut by the
// end of a line is rewritten in place in the buffer to stand for its rest alone, so the next
// line starts on it; the buffer is therefore kept from one line to the next.
//
// Hazards, each handled below:
// - a run token (two bytes) cut by the end of the buffer: its first byte is carried to
//   buffer[0] and the refill lands behind it;
// - the file ends inside the image data: a refill that brings no byte, or a run whose value
//   byte was never read, is a read failure of the line (never decoded, never looped on);
// - a run longer than the room left in the line writes only up to the line's end.
//
// Speed: a stretch of literals is found eight bytes at a time and copied in one piece, as far
// as the line and the bytes before the next refill allow; every run goes through the support
// library's fill. What is read from the file, and when, is the same as token by token.
#include <bit>
#include <cstdint>
#include <cstring>

#include "pcx/read/read.h"

#include "module/report.h"
#include "support/q32misc.h"

RleReader rleReader;

namespace {

// How many of the first limit bytes at p are literals, before the first run byte; eight at a
// time.
DWORD CountLiterals(const BYTE *p, DWORD limit)
{
    DWORD n = 0;
    while (n + 8 <= limit) {
        uint64_t w;
        std::memcpy(&w, p + n, 8);
        const uint64_t runs = RunBytesIn(w);
        if (runs != 0)
            return n + (DWORD)(std::countr_zero(runs) / 8);  // bytes are little-endian
        n += 8;
    }
    while (n < limit && !IsRunByte(p[n]))
        ++n;
    return n;
}

// Makes at least one whole token available at readPos, refilling when fewer than two bytes
// are left (also when the one left is a literal). False after a reported failure: a read
// error, or the file ending before the next whole token.
bool EnsureToken(HFILE file, BYTE *buffer)
{
    if (rleReader.readPos + 2 <= rleReader.validBytes)
        return true;

    ErrorSite site;
    UINT got;
    if (rleReader.readPos + 1 == rleReader.validBytes) {
        site = errRefillCarried;
        buffer[0] = buffer[rleReader.readPos];
        got = _lread(file, buffer + 1, readChunk);
        if (got != (UINT)-1) {
            rleReader.validBytes = got + 1;
            rleReader.readPos = 0;
        }
    } else {
        site = errRefill;
        got = _lread(file, buffer, readChunk);
        if (got != (UINT)-1) {
            rleReader.validBytes = got;
            rleReader.readPos = 0;
        }
    }
    if (got == (UINT)-1) {
        ReportFailure(site);
        return false;
    }

    // What is left after the refill: nothing, or one byte that is half of a run.
    DWORD left = rleReader.validBytes - rleReader.readPos;
    if (left == 0 || (left == 1 && IsRunByte(buffer[rleReader.readPos]))) {
        ReportFailure(site);
        return false;
    }
    return true;
}

// Copies a stretch of literals. Most are short (in noisy data a few bytes between runs), so
// up to 16 bytes are moved inline, by two overlapping copies, instead of a library call.
void CopyLiterals(BYTE *dest, const BYTE *src, DWORD count)
{
    if (count >= 8 && count <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, src, 8);
        std::memcpy(&tail, src + count - 8, 8);
        std::memcpy(dest, &head, 8);
        std::memcpy(dest + count - 8, &tail, 8);
    } else if (count >= 4 && count < 8) {
        uint32_t head, tail;
        std::memcpy(&head, src, 4);
        std::memcpy(&tail, src + count - 4, 4);
        std::memcpy(dest, &head, 4);
        std::memcpy(dest + count - 4, &tail, 4);
    } else if (count < 4) {
        for (DWORD i = 0; i < count; ++i)
            dest[i] = src[i];
    } else {
        std::memcpy(dest, src, count);
    }
}

}  // namespace

BYTE DecodeRleToken(BYTE *valueOut, BYTE *countOut, const BYTE *p)
{
    BYTE b = p[0];
    if (IsRunByte(b)) {
        *countOut = (BYTE)(b & runCountMask);
        *valueOut = p[1];
        return 2;
    }
    *countOut = 1;
    *valueOut = b;
    return 1;
}

INT DecodeRleLine(HFILE file, BYTE *dest, BYTE *buffer, WORD bytesPerLine, BYTE planeCount)
{
    const DWORD lineBytes = (DWORD)planeCount * bytesPerLine;  // at most 255 x 65535
    if (rleReader.produced >= lineBytes)
        return 1;

    // The reader's state in locals while the line is decoded (the fill is a call into another
    // library, which would make the compiler store and reload the globals at every run); it
    // is written back before every refill and before every return.
    DWORD readPos = rleReader.readPos;
    DWORD validBytes = rleReader.validBytes;
    DWORD produced = rleReader.produced;
    BYTE value = 0;
    BYTE count = 0;
    BYTE length = 0;

    for (;;) {
        if (readPos + 2 > validBytes) {
            rleReader.readPos = readPos;
            rleReader.produced = produced;
            if (!EnsureToken(file, buffer))
                return 0;
            readPos = rleReader.readPos;
            validBytes = rleReader.validBytes;
        }
        const BYTE *token = buffer + readPos;

        if (!IsRunByte(token[0])) {
            // Literals up to the line's end, and no further than the byte before validBytes - 1:
            // a refill is due when one byte is left, so that one is taken on the next round,
            // after the refill. After the refill that found the end of the file, the one byte
            // left is itself the last literal.
            const DWORD room = lineBytes - produced;
            const DWORD beforeRefill = validBytes - 1 - readPos;
            DWORD limit = room < beforeRefill ? room : beforeRefill;
            if (limit == 0)
                limit = 1;
            const DWORD literals = CountLiterals(token, limit);
            CopyLiterals(dest + produced, token, literals);
            produced += literals;
            readPos += literals;
            if (produced == lineBytes) {
                rleReader.readPos = readPos;
                rleReader.produced = 0;
                return 1;
            }
            continue;
        }

        length = DecodeRleToken(&value, &count, token);
        // produced < lineBytes here, so the room is at least 1.
        const DWORD room = lineBytes - produced;
        if (count > 0)
            MiscFillBytes(dest + produced, &value, 1, (INT)(count < room ? count : room));
        produced += count;
        if (produced >= lineBytes)
            break;
        readPos += length;
    }

    if (produced == lineBytes) {
        readPos += length;
    } else {
        // Only a run can overshoot; its rest (1 to 62) is left in place for the next line.
        BYTE remainder = (BYTE)(produced - lineBytes);
        BYTE *token = buffer + readPos;
        if (EncodeRleRun(value, remainder, token) == 1) {
            // The one-byte literal must end where the two-byte run ended.
            token[1] = token[0];
            readPos += 1;
        }
    }
    rleReader.readPos = readPos;
    rleReader.produced = 0;
    return 1;
}
