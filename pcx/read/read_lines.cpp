// ReadImageLines: decodes a PCX image line by line and hands each line to the host.
//
// Every line is decoded with all its planes in one call, converted into the form of the host's
// data type, and passed to the host's callback with its LineFlags (1 on every line, 4 on the
// first, 2 on the last). The host stops the read by returning 0 or less.
//
//   pcxType            planes  decoded into  conversion       the host gets
//   BlackWhite         1       lineBuffer    none             8 pixels per byte, bytesPerLine bytes
//   Indexed16          4       planeBuffer   PlanarToChunky   one index 0..15 per byte
//   Rgb8               3       planeBuffer   PlanarToChunky   one index 0..7 per byte (plane 0 is
//                                                             bit 0 with a header palette, bit 2
//                                                             with the built-in 8 colours)
//   Indexed256/Gray256 1       lineBuffer    none             one byte per pixel
//   Indexed16 (4 bit)  1       planeBuffer   UnpackNibbles    one index 0..15 per byte
//   Indexed16 (2 bit)  1       planeBuffer   Unpack2Bit       one index 0..3 per byte
//   TrueColor24        3       planeBuffer   interleave       plane 0, 1, 2 bytes per pixel
//
// Buffer room: the decoder writes planes x bytesPerLine bytes, the unpackers write the width
// rounded up to 4, the interleave 3 x evenWidth, and the host reads up to 3 x width bytes. Both
// buffers are sized planes x max(width rounded up to 4, bytesPerLine), which covers all of them
// (and blockSlack more), so a padded file (bytesPerLine far above the width) stays readable, and
// a block whose bytesPerLine is too small for its width (identification refuses such files; a
// host may change its block) reads as zeros past the decoded bytes.
#include <cstdint>

#include "module/global_block.h"
#include "module/globals.h"
#include "module/report.h"
#include "pcx/read/read.h"

namespace {

enum Conversion { ConvertNone, ConvertPlanar, ConvertNibbles, Convert2Bit, ConvertInterleave };

struct LineForm {
    BYTE planeCount;  // plane-lines decoded per line
    Conversion conversion;
    PlaneOrder order;  // for ConvertPlanar
};

bool IsReadablePlaneLayout(WORD bitsPerPlane, WORD planes)
{
    if (bitsPerPlane == 1)
        return planes == 1 || planes == 3 || planes == 4;
    if (bitsPerPlane == 2 || bitsPerPlane == 4)
        return planes == 1;
    if (bitsPerPlane == 8)
        return planes == 1 || planes == 3;
    return false;
}

// The rows are tried in this order. False when none fits, or when the row's planes are not the
// file's: the buffers are sized from the file's planes.
bool SelectLineForm(const PcxLayout *layout, LineForm *form)
{
    const SHORT type = layout->pcxType;
    const PlaneOrder order = PlaneOrder::bitK;
    if (type == BlackWhite)
        *form = {1, ConvertNone, order};
    else if (type == Indexed16 && layout->planes == 4)
        *form = {4, ConvertPlanar, order};
    else if (type == Rgb8)  // the file's own palette, or the built-in 8 colours
        *form = {3, ConvertPlanar,
                 layout->palettePos == palettePosNone ? PlaneOrder::builtIn8 : PlaneOrder::bitK};
    else if (type == Indexed256 || type == Gray256)
        *form = {1, ConvertNone, order};
    else if (type == Indexed16 && layout->planes == 1)
        *form = {1, layout->bitsPerPlane == 4 ? ConvertNibbles : Convert2Bit, order};
    else if (type == TrueColor24)
        *form = {3, ConvertInterleave, order};
    else
        return false;
    return form->planeCount == layout->planes;
}

// Bytes of planeBuffer and lineBuffer (see the top of the file); false when the width leaves
// nothing to read or the size does not fit.
bool LineBufferBytes(INT width, WORD bytesPerLine, BYTE planeCount, DWORD *bytes)
{
    if (width < 1)
        return false;
    uint64_t perPlane = ((uint64_t)width + 3) / 4 * 4;
    if (perPlane < bytesPerLine)
        perPlane = bytesPerLine;
    const uint64_t total = (uint64_t)planeCount * perPlane + blockSlack;
    if (total > 0x7FFFFFFF)
        return false;
    *bytes = (DWORD)total;
    return true;
}

// The plane-lines of one line as decoded, and the line handed to the host.
struct LineBuffers {
    BYTE *plane;
    BYTE *line;
};

// Decodes and converts line into lineBuffer; false after the decoder's report.
bool DecodeLine(ReadContext &context, const PcxLayout *layout, const LineForm &form, INT width,
                const LineBuffers &buffers)
{
    BYTE *planeBuffer = buffers.plane;
    BYTE *lineBuffer = buffers.line;
    const WORD bytesPerLine = layout->bytesPerLine;
    BYTE *target = form.conversion == ConvertNone ? lineBuffer : planeBuffer;

    if (!DecodeRleLine(context, target, bytesPerLine, form.planeCount))
        return false;

    switch (form.conversion) {
    case ConvertNone:
        break;
    case ConvertPlanar:
        PlanarToChunky(lineBuffer, planeBuffer, form.planeCount, bytesPerLine, (DWORD)width,
                       form.order);
        break;
    case ConvertNibbles:
        UnpackNibbles(lineBuffer, planeBuffer, (DWORD)width);
        break;
    case Convert2Bit:
        Unpack2Bit(lineBuffer, planeBuffer, (DWORD)width);
        break;
    case ConvertInterleave:
        Interleave(lineBuffer, planeBuffer, bytesPerLine, ((DWORD)width + 1) / 2 * 2);
        break;
    }
    return true;
}

// Decodes, converts and hands every line to the host: the callback's last result, or 0 after
// a failure.
INT HandOverLines(ReadContext &context, const PcxLayout *layout, const LineForm &form, INT width,
                  INT height, const LineBuffers &buffers, DWORD_PTR hostArg,
                  ReadLineCallback callback)
{
    INT result = 0;
    for (INT i = 0; i < height; ++i) {
        if (!DecodeLine(context, layout, form, width, buffers))
            return 0;
        readLineArray[0] = buffers.line;
        const DWORD flags = LineFlagsOf((DWORD)i, (DWORD)height - 1);
        result = callback(hostArg, 0, i, width, 1, readLineArray, flags, -1, 7);
        if (result <= 0)
            break;
    }
    return result;
}

}  // namespace

INT ReadImageLines(HFILE file, FileData *fileData, const PcxLayout *layout, DWORD_PTR hostArg,
                   ReadLineCallback callback)
{
    const INT width = fileData->width;
    const INT height = fileData->height;
    LineForm form;
    DWORD lineBytes = 0;
    if (!IsReadablePlaneLayout(layout->bitsPerPlane, layout->planes) ||
        !SelectLineForm(layout, &form) ||
        !LineBufferBytes(width, layout->bytesPerLine, form.planeCount, &lineBytes)) {
        ReportFailure(errReadLayout);
        return 0;
    }

    GlobalBlock readBuffer(readBufferSize, errReadBufferAlloc);
    if (!readBuffer.ok())
        return 0;
    GlobalBlock planeBuffer(lineBytes, errPlaneBufferAlloc);
    if (!planeBuffer.ok())
        return 0;
    GlobalBlock lineBuffer(lineBytes, errLineBufferAlloc);
    if (!lineBuffer.ok())
        return 0;

    ReadContext context{file, readBuffer.bytes()};
    if (!StartReading(context, layout->dataOffset))
        return 0;
    const LineBuffers buffers = {planeBuffer.bytes(), lineBuffer.bytes()};
    return HandOverLines(context, layout, form, width, height, buffers, hostArg, callback);
}
