// PCX reads and writes through the module on Windows: every file the module's directly.
#include "tools/q32pcx/formats/pcx/pcx_io_platform.h"

bool WritePcxThroughMemory(const PcxModule &, HFILE, const ImageInfo &, int,
                           const std::function<bool(uint8_t *line)> &, FileFailure *, bool *)
{
    return false;
}
