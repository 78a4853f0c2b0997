/*
 * Moves data between byte buffers and the open file handles the module works on. Input bytes
 * become a memory file where the platform offers one, otherwise a scratch file filled in chunks.
 * Output takes the reverse path: the length comes from a seek to the end, then the content is read
 * in chunks.
 */
#include "desktop/core/byte_file.h"

#include "host/host.h"

namespace {

// _lread and _lwrite move at most a UINT, and the module's positions are LONGs.
constexpr size_t chunkBytes = 1u << 20;

}  // namespace

HFILE DesktopFileOfBytes(const uint8_t *bytes, size_t size, std::string *error)
{
    if (size > 0x7FFFFFFF) {
        *error = "the file is larger than 2 GB, what a PCX file's positions address";
        return HFILE_ERROR;
    }
    HFILE file = HostMemoryFileOf(bytes, size);
    if (file != HFILE_ERROR)
        return file;
    file = HostCreateScratchFile(false, error);
    if (file == HFILE_ERROR)
        return HFILE_ERROR;
    // A buffer of 2.5 MB goes out as 1 MB, 1 MB and 0.5 MB; an empty one skips the loop.
    for (size_t at = 0; at < size;) {
        size_t part = size - at < chunkBytes ? size - at : chunkBytes;
        if (_lwrite(file, (LPCCH)(bytes + at), (UINT)part) != (UINT)part) {
            *error = "cannot write a scratch file";
            HostCloseFile(file);
            return HFILE_ERROR;
        }
        at += part;
    }
    // Writing left the position at the end, where a reader would find no data.
    _llseek(file, 0, FILE_BEGIN);
    return file;
}

HFILE DesktopScratchFile(std::string *error)
{
    return HostCreateScratchFile(true, error);
}

bool DesktopBytesOfFile(HFILE file, std::vector<uint8_t> *bytes, std::string *error)
{
    // Seeking to the end returns the position there, which is the file's length.
    LONG end = _llseek(file, 0, FILE_END);
    if (end < 0 || _llseek(file, 0, FILE_BEGIN) != 0) {
        *error = "cannot read back the file the module wrote";
        return false;
    }
    bytes->resize((size_t)end);
    for (size_t at = 0; at < bytes->size();) {
        size_t part = bytes->size() - at < chunkBytes ? bytes->size() - at : chunkBytes;
        if (_lread(file, (LPVOID)(bytes->data() + at), (UINT)part) != (UINT)part) {
            *error = "cannot read back the file the module wrote";
            return false;
        }
        at += part;
    }
    return true;
}
