// Run-length decoding of PCX pixel data, read through an 8 KB buffer.
//
// The data from byte 128 on is one unbroken sequence of tokens for the whole image (the
// tokens are drawn in pcx/format.h).
//
// A line is planes x bytesPerLine bytes, plane 0 first. Runs do not restart at plane or line
// boundaries: a run may carry on into the next plane, and into the next line. A run cut by the
// end of a line leaves its rest (value and count) in the read context, and the next line
// starts with it; the buffer is therefore kept from one line to the next.
//
// Hazards, each handled below:
// - a run token (two bytes) cut by the end of the buffer: its first byte is carried to
//   buffer[0] and the refill lands behind it;
// - the file ends inside the image data: a refill that brings no byte, or a run whose value
//   byte was never read, is a read failure of the line (never decoded, never looped on);
// - a run longer than the room left in the line writes only up to the line's end.
//
// When the file is read: a refill is due when fewer than two bytes are left at the next
// token. The rest of a cut run counts as a token of its own that ends where the run's token
// ended: a rest of one byte below 0xC0 is a one-byte literal lying on the run's value byte,
// so when the run's token was the last thing in the buffer that byte is carried into the
// refill (as a cut token would be) before the rest is used; a longer rest is a whole token.
//
// Speed: in the middle of a line and of the buffer, where no refill can fall due and no run
// can be cut by the line's end before the next look, the tokens are walked without either
// check: a run token is taken as it is, and literals a block at a time (sixteen bytes with SSE2
// where the processor has it, else eight): the block is copied whole, its literals are those
// before its first run byte, and the run behind them is taken too. A short run is filled by
// one block store. Those stores may go past the bytes decoded so far, never past the line:
// what they leave there is written over before the line is done (a line that fails is not
// handed over). Near either end the careful walk below takes over: literals found eight
// bytes at a time and copied in one piece, as far as the line and the bytes before the next
// refill allow. Both fill runs of up to 16 bytes inline and longer ones
// (and the rest of a run carried into the next line) through the support library's fill.
// What is read from the file, and when, is the same as token by token.
#include <bit>
#include <cstdint>
#include <cstring>

#include "pcx/cpu.h"
#include "pcx/read/read.h"

#include "module/report.h"
#include "support/q32misc.h"

#ifdef Q32_X86
#include <emmintrin.h>
#endif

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
bool EnsureToken(ReadContext &context)
{
    if (context.readPos + 2 <= context.validBytes)
        return true;

    BYTE *buffer = context.buffer;
    ErrorSite site;
    UINT got;
    if (context.readPos + 1 == context.validBytes) {
        site = errRefillCarried;
        buffer[0] = buffer[context.readPos];
        got = _lread(context.file, buffer + 1, readChunk);
        if (got != (UINT)-1) {
            context.validBytes = got + 1;
            context.readPos = 0;
        }
    } else {
        site = errRefill;
        got = _lread(context.file, buffer, readChunk);
        if (got != (UINT)-1) {
            context.validBytes = got;
            context.readPos = 0;
        }
    }
    if (got == (UINT)-1) {
        ReportFailure(site);
        return false;
    }

    // What is left after the refill: nothing, or one byte that is half of a run.
    DWORD left = context.validBytes - context.readPos;
    if (left == 0 || (left == 1 && IsRunByte(buffer[context.readPos]))) {
        ReportFailure(site);
        return false;
    }
    return true;
}

// The rest of the run cut at the end of the last line, into the start of this one; true when
// it fills the line. A one-byte literal rest whose token ended the buffer goes back into the
// buffer, on the byte carried into the refill (see the top of the file).
bool TakeCarriedRun(ReadContext &context, BYTE *dest, DWORD lineBytes, DWORD *produced,
                    bool *failed)
{
    const BYTE count = context.carriedCount;
    context.carriedCount = 0;
    if (count == 1 && !IsRunByte(context.carriedValue) &&
        context.readPos == context.validBytes) {
        // readPos - 1 is the run's value byte, which equals the rest.
        context.readPos -= 1;
        *failed = !EnsureToken(context);
        return false;
    }
    const DWORD take = count < lineBytes ? count : lineBytes;
    MiscFillBytes(dest, &context.carriedValue, 1, (INT)take);
    *produced = take;
    context.carriedCount = (BYTE)(count - take);
    return take == lineBytes;
}

// Fills count bytes with value: up to 16 inline, by overlapping stores of exactly count bytes
// (noise leaves mostly runs of one to a few bytes, where the call costs more than the fill);
// longer runs through the support library's fill.
void FillRun(BYTE *dest, BYTE value, DWORD count)
{
    if (count > 16) {
        MiscFillBytes(dest, &value, 1, (INT)count);
        return;
    }
    if (count >= 8) {
        const uint64_t w = value * 0x0101010101010101ull;
        std::memcpy(dest, &w, 8);
        std::memcpy(dest + count - 8, &w, 8);
    } else if (count >= 4) {
        const uint32_t w = value * 0x01010101u;
        std::memcpy(dest, &w, 4);
        std::memcpy(dest + count - 4, &w, 4);
    } else {
        for (DWORD i = 0; i < count; ++i)
            dest[i] = value;
    }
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

// The margins of the fast walk. At a token with fastInput bytes of buffer left, a block of 16
// and the byte behind it are file data, and every token starting in the block has its two
// bytes before validBytes, so no refill falls due; with fastRoom bytes of line left, a block
// store (16) and a run of up to 63 behind up to 15 literals stay inside the line, and no run is
// cut by its end.
constexpr DWORD fastInput = 32;
constexpr DWORD fastRoom = 80;

bool FastWalkFits(DWORD readPos, DWORD validBytes, DWORD produced, DWORD lineBytes)
{
    return validBytes - readPos >= fastInput && lineBytes - produced >= fastRoom;
}

// A run of count (0 to 63) behind the literals of a block, in the fast walk: 16 bytes stored
// for a short one (the bytes past count are inside the line and taken by what comes next).
void FillShortRun(BYTE *dest, BYTE value, BYTE count)
{
    if (count > 16) {
        MiscFillBytes(dest, &value, 1, (INT)count);
        return;
    }
    const uint64_t w = value * 0x0101010101010101ull;
    std::memcpy(dest, &w, 8);
    std::memcpy(dest + 8, &w, 8);
}

// The fast walk with eight bytes a block, while FastWalkFits; moves *readPos and *produced on.
// Each round takes a run token, or a block: copied whole, its literals are those before its
// first run byte, and the run token there is taken too. A run is tried first: where runs
// follow runs (screens, and much of a photo's grain) the next token is then known without
// waiting for the block's mask.
void WalkTokensSwar(const BYTE *buffer, DWORD validBytes, BYTE *dest, DWORD lineBytes,
                    DWORD *readPos, DWORD *produced)
{
    DWORD pos = *readPos;
    DWORD out = *produced;
    do {
        const BYTE *p = buffer + pos;
        if (IsRunByte(p[0])) {
            const BYTE count = (BYTE)(p[0] & runCountMask);
            FillShortRun(dest + out, p[1], count);
            pos += 2;
            out += count;
            continue;
        }
        uint64_t w;
        std::memcpy(&w, p, 8);
        std::memcpy(dest + out, &w, 8);
        const uint64_t runs = RunBytesIn(w);
        if (runs == 0) {
            pos += 8;
            out += 8;
            continue;
        }
        const DWORD literals = (DWORD)(std::countr_zero(runs) / 8);  // little-endian
        const BYTE count = (BYTE)(p[literals] & runCountMask);
        FillShortRun(dest + out + literals, p[literals + 1], count);
        pos += literals + 2;
        out += literals + count;
    } while (FastWalkFits(pos, validBytes, out, lineBytes));
    *readPos = pos;
    *produced = out;
}

#ifdef Q32_X86
// FillShortRun with one SSE2 store.
__attribute__((target("sse2"))) inline void FillShortRunSse2(BYTE *dest, BYTE value, BYTE count)
{
    if (count > 16) {
        MiscFillBytes(dest, &value, 1, (INT)count);
        return;
    }
    _mm_storeu_si128((__m128i *)dest, _mm_set1_epi8((char)value));
}

// The fast walk with sixteen bytes a block (as WalkTokensSwar, and in the same order): bit 7 of
// x & (x + x) is set in each byte whose bits 7 and 6 both are, that is in each run byte.
__attribute__((target("sse2"))) void WalkTokensSse2(const BYTE *buffer, DWORD validBytes,
                                                    BYTE *dest, DWORD lineBytes,
                                                    DWORD *readPos, DWORD *produced)
{
    DWORD pos = *readPos;
    DWORD out = *produced;
    do {
        const BYTE *p = buffer + pos;
        if (IsRunByte(p[0])) {
            const BYTE count = (BYTE)(p[0] & runCountMask);
            FillShortRunSse2(dest + out, p[1], count);
            pos += 2;
            out += count;
            continue;
        }
        const __m128i block = _mm_loadu_si128((const __m128i *)p);
        _mm_storeu_si128((__m128i *)(dest + out), block);
        const unsigned runs =
            (unsigned)_mm_movemask_epi8(_mm_and_si128(block, _mm_add_epi8(block, block)));
        if (runs == 0) {
            pos += 16;
            out += 16;
            continue;
        }
        const DWORD literals = (DWORD)std::countr_zero(runs);
        const BYTE count = (BYTE)(p[literals] & runCountMask);
        FillShortRunSse2(dest + out + literals, p[literals + 1], count);
        pos += literals + 2;
        out += literals + count;
    } while (FastWalkFits(pos, validBytes, out, lineBytes));
    *readPos = pos;
    *produced = out;
}
#endif

using WalkTokens = void (*)(const BYTE *, DWORD, BYTE *, DWORD, DWORD *, DWORD *);

// One line, with walk as the fast walk (see DecodeRleLine).
template <WalkTokens walk>
bool DecodeRleLineWith(ReadContext &context, BYTE *dest, WORD bytesPerLine, BYTE planeCount)
{
    const DWORD lineBytes = (DWORD)planeCount * bytesPerLine;  // at most 255 x 65535
    if (lineBytes == 0)
        return true;

    DWORD produced = 0;
    if (context.carriedCount != 0) {
        bool failed = false;
        if (TakeCarriedRun(context, dest, lineBytes, &produced, &failed))
            return true;
        if (failed)
            return false;
    }

    const BYTE *buffer = context.buffer;
    BYTE value = 0;
    BYTE count = 0;
    for (;;) {
        // The fast walk never reaches the line's end (fastRoom), so a token follows it.
        if (FastWalkFits(context.readPos, context.validBytes, produced, lineBytes))
            walk(buffer, context.validBytes, dest, lineBytes, &context.readPos, &produced);

        if (context.readPos + 2 > context.validBytes && !EnsureToken(context))
            return false;
        const DWORD readPos = context.readPos;
        const BYTE *token = buffer + readPos;

        if (!IsRunByte(token[0])) {
            // Literals up to the line's end, and no further than the byte before validBytes - 1:
            // a refill is due when one byte is left, so that one is taken on the next round,
            // after the refill. After the refill that found the end of the file, the one byte
            // left is itself the last literal.
            const DWORD room = lineBytes - produced;
            const DWORD beforeRefill = context.validBytes - 1 - readPos;
            DWORD limit = room < beforeRefill ? room : beforeRefill;
            if (limit == 0)
                limit = 1;
            const DWORD literals = CountLiterals(token, limit);
            CopyLiterals(dest + produced, token, literals);
            produced += literals;
            context.readPos = readPos + literals;
            if (produced == lineBytes)
                return true;
            continue;
        }

        context.readPos = readPos + DecodeRleToken(&value, &count, token);
        // produced < lineBytes here, so the room is at least 1.
        const DWORD room = lineBytes - produced;
        FillRun(dest + produced, value, count < room ? count : room);
        produced += count;
        if (produced >= lineBytes)
            break;
    }

    // Only a run can overshoot; its rest (1 to 62) starts the next line.
    context.carriedValue = value;
    context.carriedCount = (BYTE)(produced - lineBytes);
    return true;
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

bool StartReading(ReadContext &context, WORD dataOffset)
{
    context.validBytes = 0;
    context.readPos = 0;
    context.carriedCount = 0;
    if (_llseek(context.file, dataOffset, FILE_BEGIN) != (LONG)dataOffset) {
        ReportFailure(errFirstRead);
        return false;
    }
    UINT got = _lread(context.file, context.buffer, readChunk);
    if (got == (UINT)-1) {
        ReportFailure(errFirstRead);
        return false;
    }
    context.validBytes = got;
    return true;
}

bool DecodeRleLineSwar(ReadContext &context, BYTE *dest, WORD bytesPerLine, BYTE planeCount)
{
    return DecodeRleLineWith<WalkTokensSwar>(context, dest, bytesPerLine, planeCount);
}

#ifdef Q32_X86
bool DecodeRleLineSse2(ReadContext &context, BYTE *dest, WORD bytesPerLine, BYTE planeCount)
{
    return DecodeRleLineWith<WalkTokensSse2>(context, dest, bytesPerLine, planeCount);
}

bool DecodeRleLine(ReadContext &context, BYTE *dest, WORD bytesPerLine, BYTE planeCount)
{
    return CpuHasSse2() ? DecodeRleLineSse2(context, dest, bytesPerLine, planeCount)
                         : DecodeRleLineSwar(context, dest, bytesPerLine, planeCount);
}
#else
bool DecodeRleLineSse2(ReadContext &context, BYTE *dest, WORD bytesPerLine, BYTE planeCount)
{
    return DecodeRleLineSwar(context, dest, bytesPerLine, planeCount);
}

bool DecodeRleLine(ReadContext &context, BYTE *dest, WORD bytesPerLine, BYTE planeCount)
{
    return DecodeRleLineSwar(context, dest, bytesPerLine, planeCount);
}
#endif
