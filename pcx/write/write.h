// Writing PCX files: header, palettes, run-length encoding, plane packing and the
// line writer. Internal routines; qfPcxFileWrite is in module/exports.h.
#pragma once

#include "module/exports.h"
#include "module/filedata.h"
#include "pcx/format.h"

// What the header builder decides for one write; the palette writer, the line writer and the
// layout recorder take it.
struct WritePlan {
    PcxHeader header;    // as written at the start of the file
    DWORD paletteCount;  // palette entries written: 0, 16 (in the header) or 256 (at the end)
    SHORT palettePos;    // where they go, as FileData.layout records it
};

// How a write ends.
enum class WriteOutcome { done, failed, stopped };

// Plans the file for fileData and writes the header's 128 bytes; false after a report.
bool WritePcxHeader(HFILE file, const FileData *fileData, WritePlan *plan);
// Writes the plan's palette entries (behind 0x0C for 256); false after a report.
bool WritePalette(HFILE file, HPALETTE palette, const WritePlan &plan);
// Encodes one plane-line; returns the bytes written to output (at most 2 x length).
INT EncodeRleLine(BYTE *output, const BYTE *input, INT length);
// The same from byte i on, total token bytes already in output; returns the new total.
INT EncodeRleLineFrom(BYTE *output, const BYTE *input, INT length, INT i, INT total);
// The same tokens, sixteen bytes at a time with SSE2 masks (faster on 8-bit planes, where
// runs are short; the eight-byte one stays for 1-bit lines). EncodeRleLineBytes takes the
// SSE2 form where the processor has it (CpuHasSse2, pcx/cpu.h).
INT EncodeRleLineSse2(BYTE *output, const BYTE *input, INT length);
INT EncodeRleLineBytes(BYTE *output, const BYTE *input, INT length);
// The same tokens again, where the processor has SSSE3 (CpuHasSsse3): the pieces of sixteen
// bytes become their tokens at once, packed by shuffles; EncodeRleLineBytes takes it first.
INT EncodeRleLineSsse3(BYTE *output, const BYTE *input, INT length);
// The pieces of a stretch of count (at least 1) bytes of value: runs of 63, then the rest.
// Returns the bytes written.
INT EncodeLongRun(BYTE *output, BYTE value, INT count);
// The length of the stretch of bytes equal to input[i] from i on, which is known to be at
// least 17 long, found sixteen bytes at a time (SSE2).
INT EqualRunSse2(const BYTE *input, INT i, INT length);
// Splits width pixels of three bytes into three plane-lines, planeStride bytes apart (byte p of
// every pixel into plane p). Deinterleave takes the SSSE3 form where the processor has it
// (CpuHasSsse3), else the scalar one, which is the reference.
void Deinterleave(BYTE *planes, DWORD planeStride, const BYTE *line, DWORD width);
void DeinterleaveScalar(BYTE *planes, DWORD planeStride, const BYTE *line, DWORD width);
void DeinterleaveSsse3(BYTE *planes, DWORD planeStride, const BYTE *line, DWORD width);
// Splits width colour indices into planeCount padded bit planes.
void ChunkyToPlanar(BYTE *dest, const BYTE *src, INT width, BYTE planeCount);
// Pulls, packs, encodes and writes every line.
WriteOutcome WriteImageLines(HFILE file, INT dataType, INT width, const PcxHeader *header,
                             DWORD_PTR hostArg, WriteLineCallback callback);

// Entry xMax mod 16: 1-bits behind the last pixel of the last 16-pixel group of a
// 1-bit plane-line, high byte first (0xFFFF >> (i + 1)).
extern const WORD padMaskTable[16];
