// Temporary: the shared run rule, until the reading side's own lands.
#include "pcx/read/read.h"

BYTE EncodeRleRun(BYTE value, BYTE count, BYTE *out)
{
    if (count == 0)
        return 0;
    if (count == 1 && (value & 0xC0) != 0xC0) {
        out[0] = value;
        return 1;
    }
    out[0] = (BYTE)(0xC0 | count);
    out[1] = value;
    return 2;
}
