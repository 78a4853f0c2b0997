// PCX reads and writes through the module, natively: small files through a memory file
// of the platform layer.
#include "tools/q32pcx/formats/pcx/pcx_io_platform.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

#include "tools/q32pcx/files/double_buffer.h"
#include "tools/q32pcx/files/system_error.h"

namespace {

// The most a PCX file of the image can take: every plane-line (at most 3 bytes a pixel,
// padded to an even count) all runs of one byte (two bytes each), the header and a
// 256-colour palette.
uint64_t PcxBytesAtMost(const ImageInfo &info)
{
    return 128 + 769 + (uint64_t)info.height * 2 * (3 * (uint64_t)info.width + 6);
}

}  // namespace

bool WritePcxThroughMemory(const PcxModule &module, HFILE file, const ImageInfo &info,
                           int dataType, const std::function<bool(uint8_t *line)> &fillRow,
                           FileFailure *failure, bool *written)
{
    if (HostIsMemoryFile(file) || PcxBytesAtMost(info) > imageFileBufferBytes)
        return false;
    std::string error;
    HFILE memory = HostCreateScratchFile(true, &error);
    if (memory == HFILE_ERROR)
        return false;
    *written = WriteThroughModule(module, memory, info, dataType, fillRow, failure);
    uint64_t size = 0;
    errno = 0;
    if (*written && !HostAppendFile(memory, file, &size, &error)) {
        FailWrite(failure, errno ? errno : EIO);
        *written = false;
    }
    HostCloseFile(memory);
    return true;
}
