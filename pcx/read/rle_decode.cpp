// Run-length decoding of PCX pixel data, read through an 8 KB buffer.
//
// The data from byte 128 on is one unbroken sequence of tokens for the whole image:
//
//   1 1 c c c c c c   v v v v v v v v    run: the value byte v, count c times (c = 0..63;
//   '-- count --'     '--- value ---'    a count of 0 stands for nothing)
//   b b b b b b b b                      literal: any byte 0x00..0xBF stands for itself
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
#include "pcx/read/read.h"

#include "module/report.h"
#include "support/q32misc.h"

RleReader rleReader;

namespace {

bool IsRunByte(BYTE b)
{
    return (b & 0xC0) == 0xC0;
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

}  // namespace

BYTE DecodeRleToken(BYTE *valueOut, BYTE *countOut, const BYTE *p)
{
    BYTE b = p[0];
    if (IsRunByte(b)) {
        *countOut = (BYTE)(b & 0x3F);
        *valueOut = p[1];
        return 2;
    }
    *countOut = 1;
    *valueOut = b;
    return 1;
}

BYTE EncodeRleRun(BYTE value, BYTE count, BYTE *out)
{
    if (count == 0)
        return 0;
    if (count == 1 && !IsRunByte(value)) {
        out[0] = value;
        return 1;
    }
    out[0] = (BYTE)(0xC0 | count);
    out[1] = value;
    return 2;
}

INT DecodeRleLine(HFILE file, BYTE *dest, BYTE *buffer, WORD bytesPerLine, BYTE planeCount)
{
    const DWORD lineBytes = (DWORD)planeCount * bytesPerLine;  // at most 255 x 65535
    BYTE value = 0;
    BYTE count = 0;
    BYTE length = 0;

    if (rleReader.produced >= lineBytes)
        return 1;

    for (;;) {
        if (!EnsureToken(file, buffer))
            return 0;
        length = DecodeRleToken(&value, &count, buffer + rleReader.readPos);

        // produced < lineBytes here, so the room is at least 1.
        DWORD room = lineBytes - rleReader.produced;
        if (count > 0)
            MiscFillBytes(dest + rleReader.produced, &value, 1, (INT)(count < room ? count : room));
        rleReader.produced += count;
        if (rleReader.produced >= lineBytes)
            break;
        rleReader.readPos += length;
    }

    if (rleReader.produced == lineBytes) {
        rleReader.readPos += length;
    } else {
        // Only a run can overshoot; its rest (1 to 62) is left in place for the next line.
        BYTE remainder = (BYTE)(rleReader.produced - lineBytes);
        BYTE *token = buffer + rleReader.readPos;
        if (EncodeRleRun(value, remainder, token) == 1) {
            // The one-byte literal must end where the two-byte run ended.
            token[1] = token[0];
            rleReader.readPos += 1;
        }
    }
    rleReader.produced = 0;
    return 1;
}
