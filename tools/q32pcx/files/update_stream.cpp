// A read-write stream on a write-only stream's file: dup and fdopen, which the Windows C
// runtime has under the same names.
#include "tools/q32pcx/files/update_stream.h"

#include <unistd.h>

FILE *UpdateStreamOf(FILE *file)
{
    int both = dup(fileno(file));
    FILE *readable = both < 0 ? nullptr : fdopen(both, "r+b");
    if (!readable && both >= 0)
        close(both);
    return readable;
}
