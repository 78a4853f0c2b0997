#include "tools/q32pcx/image/resolution.h"

void ResolutionFromPhys(uint32_t xPerMetre, uint32_t yPerMetre, bool metre, ImageInfo *info)
{
    if (!metre || xPerMetre == 0 || yPerMetre == 0)
        return;
    info->xResolution = (int64_t)xPerMetre * 254;
    info->yResolution = (int64_t)yPerMetre * 254;
}

bool PhysFromResolution(const ImageInfo &info, uint32_t *xPerMetre, uint32_t *yPerMetre)
{
    if (info.xResolution <= 0 || info.yResolution <= 0)
        return false;
    auto perMetre = [](int64_t resolution) {
        // resolution < 2^63 - 127 as it comes from a header of 16 or 32 bits; round, then
        // keep within the chunk's 32 bits.
        int64_t dots = (resolution + 127) / 254;
        return (uint32_t)(dots > (int64_t)UINT32_MAX ? UINT32_MAX : dots < 1 ? 1 : dots);
    };
    *xPerMetre = perMetre(info.xResolution);
    *yPerMetre = perMetre(info.yResolution);
    return true;
}
