// Planning a run's inputs, natively.
#include "tools/q32pcx/convert/convert_inputs_platform.h"

#include <cstdio>

#include <sys/stat.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/formats/pcx/dcx_input.h"

InputGlance GlanceAtInput(const std::string &in, bool lookInside)
{
    // One stat for both: which file it is, and whether it is one to look into.
    InputGlance glance;
    struct stat status;
    bool regular = LongStat(in.c_str(), &status) == 0;
    glance.identity = regular ? FileIdentityKey(status) : std::string();
    if (!lookInside || !regular || !S_ISREG(status.st_mode))
        return glance;
    if (StartsWithDcxId(in.c_str())) {
        glance.format = Format::Dcx;
        return glance;
    }
    unsigned char head[formatHeadBytes] = {};
    size_t got = 0;
    if (FILE *file = std::fopen(in.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, file);
        std::fclose(file);
    }
    Format format = FormatOfContent(head, got);
    if (format == Format::Gif || format == Format::Tiff)
        glance.format = format;
    return glance;
}
