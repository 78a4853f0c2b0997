// Writing PCX files: header, palettes, run-length encoding, plane packing and the
// line writer. Internal routines; qfPcxFileWrite is in module/exports.h.
#pragma once

#include "module/exports.h"
#include "module/filedata.h"
#include "pcx/format.h"

// Palette entries of the file being written: 0, 16 or 256. Set by WritePcxHeader.
extern DWORD writePaletteCount;

// Fills header from fileData and writes its 128 bytes. 1, or 0 after a report.
INT WritePcxHeader(HFILE file, const FileData *fileData, PcxHeader *header);
// Writes writePaletteCount entries (behind 0x0C for 256). 1, or 0 after a report.
INT WritePalette(HFILE file, HPALETTE palette);
// Encodes one plane-line; returns the bytes written to output (at most 2 x length).
INT EncodeRleLine(BYTE *output, const BYTE *input, INT length);
// Splits width colour indices into planeCount padded bit planes.
void ChunkyToPlanar(BYTE *dest, const BYTE *src, INT width, BYTE planeCount);
// Pulls, packs, encodes and writes every line. 1, 0 (failure) or -1 (stop).
INT WriteImageLines(HFILE file, INT dataType, INT width, const PcxHeader *header,
                    DWORD_PTR hostArg, WriteLineCallback callback);

// Entry xMax mod 16: 1-bits behind the last pixel of the last 16-pixel group of a
// 1-bit plane-line, high byte first (0xFFFF >> (i + 1)).
extern const WORD padMaskTable[16];
