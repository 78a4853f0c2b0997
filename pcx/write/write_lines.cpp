// The line writer: pulls each line from the host, turns it into the plane-lines of
// the header's layout, pads them to bytesPerLine, encodes and writes each one.
#include "module/global_block.h"
#include "module/report.h"
#include "pcx/write/write.h"
#include "support/q32misc.h"

const WORD padMaskTable[16] = {
    0x7FFF, 0x3FFF, 0x1FFF, 0x0FFF, 0x07FF, 0x03FF, 0x01FF, 0x00FF,
    0x007F, 0x003F, 0x001F, 0x000F, 0x0007, 0x0003, 0x0001, 0x0000,
};

namespace {

// Padding of plane-lines behind the last pixel.
constexpr BYTE padByte = 0xFF;

struct LineBuffers {
    BYTE *pack;    // the plane-lines built from one host line
    BYTE *encode;  // the tokens of one plane-line
};

// Samples taken per plane-line: the width for 1-bit planes, the even-rounded
// width (= bytesPerLine) for 8-bit planes.
DWORD LineSamples(const PcxHeader *header)
{
    const DWORD width = (DWORD)header->xMax + 1;
    return header->bitsPerPlane == 1 ? width : (DWORD)EvenBytesPerLine(width, 8);
}

// Encodes length bytes and writes the tokens in one write; false after reporting site.
// 8-bit planes go through the sixteen-byte encoder, 1-bit ones (long runs, where it is not
// faster) through the eight-byte one: the same tokens either way.
bool WritePlaneLine(HFILE file, BYTE *encode, const BYTE *input, INT length, ErrorSite site,
                    bool eightBit)
{
    INT tokens = eightBit ? EncodeRleLineBytes(encode, input, length)
                          : EncodeRleLine(encode, input, length);
    if (_lwrite(file, (LPCCH)encode, (UINT)tokens) != (UINT)tokens) {
        ReportFailure(site);
        return false;
    }
    return true;
}

// 8 bits, 1 plane: the pad byte goes into the host's own line.
bool StoreIndexedLine(HFILE file, const PcxHeader *header, BYTE *line, const LineBuffers &buffers)
{
    if (header->xMax % 2 == 0)
        line[header->bytesPerLine - 1] = padByte;
    return WritePlaneLine(file, buffers.encode, line, header->bytesPerLine, errWrite8x1, true);
}

// 8 bits, 3 planes: byte p of every pixel forms plane p. 3-byte pixels are split into all three
// plane-lines at once; 16-bit pixels are converted anew for each plane.
bool StoreRgbLine(HFILE file, const PcxHeader *header, INT dataType, const BYTE *line,
                 const LineBuffers &buffers)
{
    DWORD width = (DWORD)header->xMax + 1;
    DWORD samples = LineSamples(header);
    if (dataType != HiColor16)
        Deinterleave(buffers.pack, samples, line, width);
    for (BYTE p = 0; p < 3; p++) {
        BYTE *plane = buffers.pack;
        if (dataType == HiColor16) {
            for (DWORD i = 0; i < width; i++) {
                BYTE rgb[3];
                MiscConvertHiColor(rgb, line + 2 * i, 1);
                plane[i] = rgb[p];
            }
        } else {
            plane += p * samples;
        }
        if (samples > width)
            plane[width] = padByte;
        if (!WritePlaneLine(file, buffers.encode, plane, (INT)samples, errWrite8x3, true))
            return false;
    }
    return true;
}

// 1 bit, 1 plane: the pad bits go into the host's own line.
bool StoreBitLine(HFILE file, const PcxHeader *header, BYTE *line, const LineBuffers &buffers)
{
    WORD mask = padMaskTable[header->xMax % 16];
    line[header->bytesPerLine - 2] |= (BYTE)(mask >> 8);
    line[header->bytesPerLine - 1] |= (BYTE)mask;
    return WritePlaneLine(file, buffers.encode, line, header->bytesPerLine, errWrite1x1, false);
}

// 1 bit, 4 planes: ChunkyToPlanar pads each plane-line itself.
bool StorePlanarLine(HFILE file, const PcxHeader *header, const BYTE *line,
                    const LineBuffers &buffers)
{
    ChunkyToPlanar(buffers.pack, line, (INT)LineSamples(header), 4);
    for (BYTE p = 0; p < 4; p++) {
        const BYTE *plane = buffers.pack + p * header->bytesPerLine;
        if (!WritePlaneLine(file, buffers.encode, plane, header->bytesPerLine, errWrite1x4, false))
            return false;
    }
    return true;
}

bool StoreLine(HFILE file, const PcxHeader *header, INT dataType, BYTE *line,
              const LineBuffers &buffers)
{
    BYTE bits = header->bitsPerPlane;
    BYTE planes = header->planes;
    if (bits == 8 && planes == 1)
        return StoreIndexedLine(file, header, line, buffers);
    if (bits == 8 && planes == 3)
        return StoreRgbLine(file, header, dataType, line, buffers);
    if (bits == 1 && planes == 1)
        return StoreBitLine(file, header, line, buffers);
    if (bits == 1 && planes == 4)
        return StorePlanarLine(file, header, line, buffers);
    ReportFailure(errWriteLayout);
    return false;
}

// Every line from the host, in order.
WriteOutcome PullLines(HFILE file, INT dataType, INT width, const PcxHeader *header, DWORD_PTR hostArg,
              WriteLineCallback callback, const LineBuffers &buffers)
{
    DWORD last = header->yMax;
    for (DWORD index = 0; index <= last; index++) {
        INT_PTR answer =
            callback(hostArg, 0, (INT)index, width, 1, LineFlagsOf(index, last), -1, 7);
        if (answer == 0)
            return WriteOutcome::failed;
        if (answer == -1)
            return WriteOutcome::stopped;
        BYTE *line = *(BYTE *const *)answer;
        // A host that answers with no line has failed to supply it, as with 0.
        if (!line)
            return WriteOutcome::failed;
        if (!StoreLine(file, header, dataType, line, buffers))
            return WriteOutcome::failed;
    }
    return WriteOutcome::done;
}

}  // namespace

WriteOutcome WriteImageLines(HFILE file, INT dataType, INT width, const PcxHeader *header,
                             DWORD_PTR hostArg, WriteLineCallback callback)
{
    // The pack buffer holds the three 8-bit plane-lines of a 24-bit line (4 x bytesPerLine is at
    // least 3 x samples there), or the four 1-bit ones; the encoder writes at most two bytes per
    // input byte.
    const DWORD samples = LineSamples(header);
    DWORD packSize = samples;
    if (packSize < 4u * header->bytesPerLine)
        packSize = 4u * header->bytesPerLine;

    GlobalBlock pack(packSize + blockSlack, errPackBufferAlloc);
    if (!pack.ok())
        return WriteOutcome::failed;
    GlobalBlock encode(2 * samples + blockSlack, errEncodeBufferAlloc);
    if (!encode.ok())
        return WriteOutcome::failed;

    const LineBuffers buffers = {pack.bytes(), encode.bytes()};
    return PullLines(file, dataType, width, header, hostArg, callback, buffers);
}
