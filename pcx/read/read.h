// Reading PCX files: identification, palettes, run-length decoding, unpacking,
// and the read driver. Internal routines; the exports are in module/exports.h.
#pragma once

#include "module/exports.h"
#include "module/filedata.h"
#include "module/global_block.h"
#include "pcx/format.h"

// ---- identification ------------------------------------------------------------------
constexpr SHORT pcxTypeUnknown = 0;  // not a layout this module knows
constexpr SHORT pcxTypeRefused = -1; // a layout it knows and does not read

// Classifies the header. An accepted layout sets pcxType, bitsPerPlane, paletteCount and
// palettePos of layout and *bitsPerPixel, and returns the pcxType; a refused one sets pcxType
// to pcxTypeRefused; one not recognised leaves everything and returns pcxTypeUnknown.
SHORT ClassifyPcxHeader(const PcxHeader *header, PcxLayout *layout, INT *bitsPerPixel);

// ---- palettes ------------------------------------------------------------------
// From the file (header palette or the 769-byte block at the end); 0 after a report.
HPALETTE ReadPalette(HFILE file, const PcxLayout *layout);
// From the built-in 16-colour (count 16) or 8-colour table; 0 without a report.
HPALETTE MakeDefaultPalette(DWORD count);

// ---- run-length decoding ---------------------------------------------------------
constexpr UINT readChunk = 8192;  // one platform read
constexpr UINT readBufferSize = readChunk + 1 + blockSlack;  // and a byte carried before it

// The state of one read, kept from one line to the next: created by the read driver (file
// and buffer), set by StartReading, moved on by DecodeRleLine.
struct ReadContext {
    HFILE file;
    BYTE *buffer;           // readBufferSize bytes
    DWORD readPos = 0;      // the next token in buffer
    DWORD validBytes = 0;   // bytes of file data at the start of buffer
    BYTE carriedValue = 0;  // the rest of a run cut by the end of the last line:
    BYTE carriedCount = 0;  // its value, and the copies the next line starts with (0: none)
};

// Seeks to dataOffset and fills the buffer for the first time; false after reporting 822/2/5.
bool StartReading(ReadContext &context, WORD dataOffset);
// One line: planeCount plane-lines of bytesPerLine bytes into dest; false after a report.
// It takes the SSE2 form of the walk where the processor has it (CpuHasSse2, pcx/cpu.h), else
// the eight-byte one; both give the same bytes, reads and reports.
bool DecodeRleLine(ReadContext &context, BYTE *dest, WORD bytesPerLine, BYTE planeCount);
bool DecodeRleLineSwar(ReadContext &context, BYTE *dest, WORD bytesPerLine, BYTE planeCount);
bool DecodeRleLineSse2(ReadContext &context, BYTE *dest, WORD bytesPerLine, BYTE planeCount);
// One token at p: stores count and value, returns its length (1 or 2).
BYTE DecodeRleToken(BYTE *valueOut, BYTE *countOut, const BYTE *p);

// ---- unpacking -----------------------------------------------------------------------
void UnpackNibbles(BYTE *dest, const BYTE *src, DWORD count);
void Unpack2Bit(BYTE *dest, const BYTE *src, DWORD count);
// Which index bit each plane of a planar line feeds. With 4 planes, and with 3 planes and a
// palette from the file, plane k is bit k; with 3 planes and the built-in 8-colour table plane 0
// is bit 2, so that plane 0 is blue with that table as with the 16-colour one.
enum class PlaneOrder : BYTE { bitK, builtIn8 };
void PlanarToChunky(BYTE *dest, const BYTE *src, BYTE planeCount, INT bytesPerLine, DWORD width,
                    PlaneOrder order);

// The 24-bit interleave: planes 0, 1, 2 (bytesPerLine apart) into 3 x evenWidth bytes of
// line. Interleave takes the SSSE3 form where the processor has it (CpuHasSsse3), else
// the scalar one, the reference; both give the same bytes.
void Interleave(BYTE *line, const BYTE *planes, WORD bytesPerLine, DWORD evenWidth);
void InterleaveScalar(BYTE *line, const BYTE *planes, WORD bytesPerLine, DWORD evenWidth);
void InterleaveSsse3(BYTE *line, const BYTE *planes, WORD bytesPerLine, DWORD evenWidth);

// ---- read driver -------------------------------------------------------------------------
INT ReadImageLines(HFILE file, FileData *fileData, const PcxLayout *layout, DWORD_PTR hostArg,
                   ReadLineCallback callback);
