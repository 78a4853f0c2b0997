// Reading PCX files: identification, palettes, run-length decoding, unpacking,
// and the read driver. Internal routines; the exports are in module/exports.h.
#pragma once

#include "module/exports.h"
#include "module/filedata.h"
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
struct RleReader {
    DWORD validBytes;  // bytes of file data at the start of readBuffer
    DWORD readPos;     // next token
    DWORD produced;    // bytes counted for the line being decoded; 0 between calls
};
extern RleReader rleReader;

constexpr UINT readChunk = 8192;         // one platform read
constexpr UINT readBufferSize = 8208;    // readChunk, the carried byte, and slack

// One line: planeCount plane-lines of bytesPerLine bytes into dest. 1, or 0 after a report.
INT DecodeRleLine(HFILE file, BYTE *dest, BYTE *buffer, WORD bytesPerLine, BYTE planeCount);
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

// ---- read driver -------------------------------------------------------------------------
INT ReadImageLines(HFILE file, FileData *fileData, const PcxLayout *layout, DWORD_PTR hostArg,
                   ReadLineCallback callback);
