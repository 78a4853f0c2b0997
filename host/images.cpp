// Identifying, reading and writing files through the module's exports, with the
// blocks and palettes the host owns. The line callbacks are static trampolines:
// hostArg carries the address of the host's own function object.
#include "host/host.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include "platform/posix/hooks.h"
#endif

namespace {

// Has the module identify a file, carries lines between the module and the host's function
// objects, and makes and frees the blocks and palettes. Identification leaves an open file and its
// block together in a HostImage, which reading then uses and HostReleaseImage gives back. Writing
// instead takes an open file and a block, such as HostNewFileData makes, and leaves both to the
// caller. A block owns the palette in it: freeing the block deletes both.
HPALETTE PaletteHandle(DWORD palette)
{
    return (HPALETTE)(UINT_PTR)palette;
}

// The file's length as the host reports it in fileSize.
DWORD FileLength(HFILE file)
{
#ifdef _WIN32
    // Measuring moves the file position, so it is saved first and put back: the module later reads
    // through this same handle.
    LONG here = _llseek(file, 0, FILE_CURRENT);
    LONG end = _llseek(file, 0, FILE_END);
    _llseek(file, here, FILE_BEGIN);
    return end < 0 ? 0 : (DWORD)end;
#else
    // A memory file belongs to the platform layer, so its size is asked there and not of fstat.
    if (HostIsMemoryFile(file))
        return (DWORD)PlatformMemoryFileSize(file);
    struct stat status;
    if (fstat(file, &status) != 0)
        return 0;
    // The block has 32 bits for it: a larger file shows the largest size they hold.
    return status.st_size > (off_t)0xFFFFFFFF ? 0xFFFFFFFF : (DWORD)status.st_size;
#endif
}

// fileName and fileSize: what the Windows host writes into a block it gets.
void FillFileFields(HGLOBAL fileData, const char *path, DWORD size)
{
    FileData *block = (FileData *)GlobalLock(fileData);
    if (!block)
        return;
    std::string shown = HostDisplayPath(path);
    // The module shows at most 259 characters; a longer path keeps its end, the
    // file's own name.
    if (shown.size() >= sizeof block->fileName)
        shown = shown.substr(shown.size() - (sizeof block->fileName - 1));
    // The + 1 takes the terminating zero along, for which the cut above leaves room. With a field
    // of 260 bytes, a path of 300 characters is copied from position 300 - 259 = 41.
    std::memcpy(block->fileName, shown.c_str(), shown.size() + 1);
    block->fileSize = size;
    GlobalUnlock(fileData);
}

INT WINAPI ReadTrampoline(DWORD_PTR hostArg, DWORD, INT lineIndex, INT width, INT, LPVOID *lines,
                          DWORD flags, INT, INT)
{
    // The cast must name the very type whose address HostReadLines passes; the compiler cannot
    // check it through hostArg.
    const HostLineSink &sink = *reinterpret_cast<const HostLineSink *>(hostArg);
    return sink(lineIndex, (const BYTE *)lines[0], width, flags);
}

// The write callback hands back the address of a location that holds the line's
// address: that location lives here, for the length of one write.
struct WriteContext {
    const HostLineProvider *provider;
    const void *line;
};

INT_PTR WINAPI WriteTrampoline(DWORD_PTR hostArg, DWORD, INT lineIndex, INT width, INT,
                               DWORD flags, INT, INT)
{
    WriteContext &context = *reinterpret_cast<WriteContext *>(hostArg);
    // Cleared for each line, so that a provider which returns 1 without setting a line fails below
    // and does not send the previous line again.
    context.line = nullptr;
    INT_PTR status = (*context.provider)(lineIndex, width, flags, &context.line);
    if (status <= 0)
        return status;
    // The module gets the address of the field, not the line's own address; a missing line becomes
    // 0, the failure status.
    return context.line ? (INT_PTR)&context.line : 0;
}

}  // namespace

bool HostIdentifyFile(const PcxModule &module, const char *path, HostImage *image,
                      std::string *error)
{
    *image = HostImage{};
    HFILE file = HostOpenRead(path);
    if (file == HFILE_ERROR) {
        if (error)
            *error = "cannot open the file: " + HostLastSystemError();
        return false;
    }
    return HostIdentifyOpenFile(module, file, path, image, error);
}

bool HostIdentifyOpenFile(const PcxModule &module, HFILE file, const char *shownPath,
                          HostImage *image, std::string *error)
{
    *image = HostImage{};
    image->result = module.getFileData(file, 0, 0, 0);
    // Both values mean there is no block; result stays in the image so that the caller can tell
    // them apart.
    if (image->result == 0 || image->result == -1) {
        // image->file is still HFILE_ERROR here, so a later HostReleaseImage does not close the
        // handle a second time.
        HostCloseFile(file);
        if (error)
            *error = image->result == 0 ? "the module turned the file down"
                                        : "the module could not describe the file";
        return false;
    }
    image->file = file;
    image->fileData = (HGLOBAL)image->result;
    FillFileFields(image->fileData, shownPath, FileLength(file));
    return true;
}

// The reset at the end makes a second call do nothing, since HFILE_ERROR and a zero block are
// passed over.
void HostReleaseImage(HostImage *image)
{
    HostCloseFile(image->file);
    HostFreeFileData(image->fileData);
    *image = HostImage{};
}

bool HostCopyFileData(HGLOBAL fileData, FileData *copy)
{
    const FileData *block = fileData ? (const FileData *)GlobalLock(fileData) : nullptr;
    if (!block)
        return false;
    // The palette in the copy is the same handle as the block's, not a duplicate: it dies with the
    // block.
    std::memcpy(copy, block, sizeof *copy);
    GlobalUnlock(fileData);
    return true;
}

void HostFreeFileData(HGLOBAL fileData)
{
    if (!fileData)
        return;
    FileData copy;
    // The palette's handle is read out of the block, so this must come before GlobalFree.
    if (HostCopyFileData(fileData, &copy))
        HostDeletePalette(copy.palette);
    GlobalFree(fileData);
}

INT HostReadLines(const PcxModule &module, const HostImage &image, const HostLineSink &sink)
{
    return module.fileRead(image.file, 0, image.fileData, reinterpret_cast<DWORD_PTR>(&sink),
                           &ReadTrampoline, 0);
}

INT HostWriteLines(const PcxModule &module, HFILE file, HGLOBAL fileData,
                   const HostLineProvider &provider)
{
    // Lives on the stack, so the callback may use it only until fileWrite returns.
    WriteContext context{&provider, nullptr};
    return module.fileWrite(file, fileData, reinterpret_cast<DWORD_PTR>(&context),
                            &WriteTrampoline);
}

HGLOBAL HostNewFileData(INT width, INT height, INT xResolution, INT yResolution, INT dataType,
                        DWORD palette)
{
    // Fields not set below, fileName and fileSize among them, stay zero.
    HGLOBAL fileData = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FileData));
    FileData *block = fileData ? (FileData *)GlobalLock(fileData) : nullptr;
    if (!block) {
        if (fileData)
            GlobalFree(fileData);
        return 0;
    }
    block->width = width;
    block->height = height;
    block->xResolution = xResolution;
    block->yResolution = yResolution;
    block->dataType = dataType;
    // From here the block owns the palette, and HostFreeFileData deletes it; when 0 is returned
    // above, it is still the caller's.
    block->palette = palette;
    GlobalUnlock(fileData);
    return fileData;
}

DWORD HostCreatePalette(const std::vector<PALETTEENTRY> &entries)
{
    if (entries.empty() || entries.size() > 256)
        return 0;
    // LOGPALETTE already holds one entry, so the buffer has one to spare: 16 entries take 8 + 16 *
    // 4 = 72 bytes, of which 68 are used.
    std::vector<BYTE> bytes(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    LOGPALETTE *logical = (LOGPALETTE *)bytes.data();
    logical->palVersion = 0x300;
    logical->palNumEntries = (WORD)entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        logical->palPalEntry[i] = entries[i];
        logical->palPalEntry[i].peFlags = 0;
    }
    return (DWORD)(UINT_PTR)CreatePalette(logical);
}

std::vector<PALETTEENTRY> HostPaletteEntries(DWORD palette)
{
    if (!palette)
        return {};
    // With no buffer the call returns the number of entries; a bad handle gives 0, hence an empty
    // list.
    UINT count = GetPaletteEntries(PaletteHandle(palette), 0, 0, nullptr);
    std::vector<PALETTEENTRY> entries(count);
    // Resized to what the second call really delivered, so no unfilled entries remain if it gives
    // fewer.
    if (count)
        entries.resize(GetPaletteEntries(PaletteHandle(palette), 0, count, entries.data()));
    return entries;
}

void HostDeletePalette(DWORD palette)
{
    if (palette)
        DeleteObject((HGDIOBJ)PaletteHandle(palette));
}
