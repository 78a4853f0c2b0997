// A read-write stream on a write-only stream's file, natively: dup and fdopen.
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
