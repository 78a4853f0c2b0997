// Scratch files and parts of files as files of their own: what a container of images
// (a DCX file's pages) needs, since the module reads a file from its start, seeks in it
// absolutely and looks for a palette at its end. Natively a part is read in place through
// a window of the platform layer, and a scratch file may be a memory file of it; else
// (and always on Windows) a nameless temporary file holds the bytes.
#include "host/host.h"

#include <cstring>
#include <vector>

#include "pcx/format.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/hooks.h"
#endif

namespace {

constexpr UINT copyChunk = 64 * 1024;
constexpr UINT transferError = (UINT)-1;
constexpr uint64_t largestPart = hostLargestFile;

// Copies size bytes from the current position of from to that of to.
bool CopyBytes(HFILE from, HFILE to, uint64_t size, std::string *error)
{
    std::vector<BYTE> buffer((size_t)(size < copyChunk ? size : copyChunk));
    while (size > 0) {
        UINT want = size < copyChunk ? (UINT)size : copyChunk;
        UINT got = _lread(from, buffer.data(), want);
        if (got == transferError || got == 0) {
            *error = got == 0 ? "the file ends early" : "cannot read the file";
            return false;
        }
        if (_lwrite(to, (LPCCH)buffer.data(), got) != got) {
            *error = "cannot write the copy";
            return false;
        }
        size -= got;
    }
    return true;
}

}  // namespace

HFILE HostCreateScratchFile(bool inMemory, std::string *error)
{
#ifndef _WIN32
    if (inMemory) {
        HFILE file = PlatformOpenMemoryFile(nullptr, 0);
        if (file == HFILE_ERROR)
            *error = "cannot open a file in memory";
        return file;
    }
#else
    (void)inMemory;
#endif
    return HostCreateNamelessFile(error);
}

HFILE HostMemoryFileOf(const void *data, size_t size)
{
#ifdef _WIN32
    (void)data, (void)size;
    return HFILE_ERROR;
#else
    return PlatformOpenMemoryFile(data, size);
#endif
}

bool HostIsMemoryFile(HFILE file)
{
#ifdef _WIN32
    (void)file;
    return false;
#else
    return file != HFILE_ERROR && PlatformIsMemoryFile(file);
#endif
}

HFILE HostOpenFilePart(const char *path, uint64_t offset, uint64_t size, uint64_t memoryLimit,
                       std::string *error)
{
    if (size == 0 || offset > largestPart || size > largestPart - offset) {
        *error = "the part (" + std::to_string(size) + " bytes at offset " +
                 std::to_string(offset) + ") is empty or lies beyond 2 GB";
        return HFILE_ERROR;
    }
    HFILE source = HostOpenRead(path);
    if (source == HFILE_ERROR) {
        *error = "cannot open the file: " + HostLastSystemError();
        return HFILE_ERROR;
    }
    HFILE part = HFILE_ERROR;
    if (_llseek(source, (LONG)offset, FILE_BEGIN) != (LONG)offset)
        *error = "cannot seek to the part";
    else
        part = HostCreateScratchFile(size <= memoryLimit, error);
    if (part != HFILE_ERROR) {
        std::string why;
        if (!CopyBytes(source, part, size, &why) || _llseek(part, 0, FILE_BEGIN) != 0) {
            *error = "cannot copy the part (" + std::to_string(size) + " bytes at offset " +
                     std::to_string(offset) + "): " + (why.empty() ? "cannot seek" : why);
            HostCloseFile(part);
            part = HFILE_ERROR;
        }
    }
    HostCloseFile(source);
    return part;
}

uint64_t HostPcxBytesAtMost(const uint8_t *header)
{
    PcxHeader fields;
    std::memcpy(&fields, header, sizeof fields);
    // A last line below the first wraps round: as many lines as 16 bits count.
    uint64_t lines = fields.yMax >= fields.yMin ? (uint64_t)(fields.yMax - fields.yMin) + 1 : 65536;
    uint64_t most = pcxDataOffset + 2 * (uint64_t)fields.bytesPerLine * fields.planes * lines +
                    endPaletteBytes;
    return most < hostLargestFile ? most : hostLargestFile;
}

HFILE HostOpenPageInPlace(const char *path, uint64_t offset, uint64_t size, std::string *error)
{
    if (size == 0 || offset > largestPart || size > largestPart - offset) {
        *error = "the part (" + std::to_string(size) + " bytes at offset " +
                 std::to_string(offset) + ") is empty or lies beyond 2 GB";
        return HFILE_ERROR;
    }
    HFILE source = HostOpenRead(path);
    if (source == HFILE_ERROR) {
        *error = "cannot open the file: " + HostLastSystemError();
        return HFILE_ERROR;
    }
#ifndef _WIN32
    HFILE window = PlatformOpenFileWindow(source, offset, (size_t)size);
    if (window == HFILE_ERROR)
        *error = "cannot open the part: " + HostLastSystemError();
    HostCloseFile(source);
    return window;
#else
    // The header says how much of the part the module can read: no more is copied, as
    // of a stream (a page the table makes longer than its image ends with that image).
    BYTE header[pcxDataOffset] = {};
    uint64_t head = size;
    if (_llseek(source, (LONG)offset, FILE_BEGIN) == (LONG)offset &&
        _lread(source, header, sizeof header) == sizeof header &&
        HostPcxBytesAtMost(header) < size)
        head = HostPcxBytesAtMost(header);
    HFILE part = HostCreateScratchFile(false, error);
    std::string why;
    bool copied = part != HFILE_ERROR && _llseek(source, (LONG)offset, FILE_BEGIN) == (LONG)offset &&
                  CopyBytes(source, part, head, &why);
    if (part != HFILE_ERROR && (!copied || _llseek(part, 0, FILE_BEGIN) != 0)) {
        *error = "cannot copy the part (" + std::to_string(size) + " bytes at offset " +
                 std::to_string(offset) + "): " + (why.empty() ? "cannot seek" : why);
        HostCloseFile(part);
        part = HFILE_ERROR;
    }
    HostCloseFile(source);
    return part;
#endif
}

bool HostAppendFile(HFILE from, HFILE to, uint64_t *size, std::string *error)
{
    LONG end = _llseek(from, 0, FILE_END);
    if (end < 0 || _llseek(from, 0, FILE_BEGIN) != 0) {
        *error = "cannot seek in the file";
        return false;
    }
    *size = (uint64_t)end;
    return CopyBytes(from, to, (uint64_t)end, error);
}
