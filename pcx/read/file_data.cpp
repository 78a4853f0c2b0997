// qfPcxGetFileData: identifies a PCX file from its 128-byte header and describes it in a new
// FileData block, palette included.
//
// The header is read in place (x86 byte order). Only the manufacturer byte is checked before
// the layout is classified. A plane-line shorter than the width needs holds no image (a few
// bytes would expand into lines of zeros as long as the window says), so it is refused here;
// a longer one (padding) is read. A window of no width is left to the read driver, which also
// keeps any other odd geometry from running past its buffers.
#include "module/global_block.h"
#include "module/report.h"
#include "pcx/read/read.h"

namespace {

// The fields every block from identification carries, whatever the image. The block comes
// zeroed, so only the values that are not 0 are stored.
void StoreConstantFields(FileData *fileData)
{
    StorePcxFileFields(fileData);
    fileData->field560 = 1;
    fileData->field562 = 1;
    fileData->field692 = -1;
}

void StoreGeometry(FileData *fileData, const PcxHeader *header)
{
    // The width keeps its sign (xMax below xMin gives a negative width); the height wraps
    // to 16 bits.
    fileData->width = (INT)header->xMax - (INT)header->xMin + 1;
    fileData->height = (WORD)(header->yMax - header->yMin + 1);
    fileData->xResolution = (INT)header->hDpi * 10000;  // at most 655 350 000
    fileData->yResolution = (INT)header->vDpi * 10000;
}

void StoreLayout(PcxLayout *layout, const PcxHeader *header)
{
    layout->bytesPerLine = header->bytesPerLine;
    layout->paletteCount = 0;
    layout->planes = header->planes;
    layout->dataOffset = pcxDataOffset;
    layout->palettePos = palettePosNone;
    layout->version = header->version;
    layout->pcxType = pcxTypeUnknown;
}

// The palette of an indexed image: 1, or 0 after the failure has been reported.
bool BuildPalette(HFILE file, FileData *fileData)
{
    const PcxLayout &layout = fileData->layout;
    if (layout.palettePos != palettePosNone) {
        fileData->palette = (DWORD)(UINT_PTR)ReadPalette(file, &layout);
        if (fileData->palette == 0) {
            ReportFailure(errReadPaletteFailed);
            return false;
        }
    } else if (fileData->dataType == Indexed16) {
        fileData->palette = (DWORD)(UINT_PTR)MakeDefaultPalette(layout.pcxType == Rgb8 ? 8 : 16);
        if (fileData->palette == 0) {
            ReportFailure(errDefaultPaletteFailed);
            return false;
        }
    }
    return true;
}

// False when a plane-line of bytesPerLine bytes cannot hold width pixels of bitsPerPlane bits.
bool PlaneLineHoldsWidth(const FileData *fileData)
{
    const PcxLayout &layout = fileData->layout;
    if (fileData->width < 1)
        return true;  // no pixels: refused when the file is read
    return layout.bytesPerLine >= PlaneLineBytes((uint64_t)fileData->width, layout.bitsPerPlane);
}

}  // namespace

INT_PTR WINAPI qfPcxGetFileData(HFILE file, DWORD, DWORD, DWORD)
{
    PcxHeader header;
    if (_lread(file, &header, sizeof header) != sizeof header) {
        ReportFailure(errHeaderShort);
        return 0;
    }
    if (header.manufacturer != pcxManufacturer) {
        ReportFailure(errHeaderManufacturer);
        return 0;
    }

    GlobalBlock block(sizeof(FileData), errFileDataAlloc);
    if (!block.ok())
        return -1;
    FileData *fileData = block.as<FileData>();

    StoreConstantFields(fileData);
    StoreGeometry(fileData, &header);
    StoreLayout(&fileData->layout, &header);

    SHORT pcxType = ClassifyPcxHeader(&header, &fileData->layout, &fileData->bitsPerPixel);
    if (pcxType <= 0) {
        ReportFailure(pcxType < 0 ? errLayoutRefused : errLayoutUnknown);
        return 0;
    }

    if (!PlaneLineHoldsWidth(fileData)) {
        ReportFailure(errLayoutRefused);
        return 0;
    }

    fileData->dataType = pcxType == Rgb8 ? (INT)Indexed16 : (INT)pcxType;
    if (!BuildPalette(file, fileData))
        return -1;
    return (INT_PTR)block.Release();
}
