// A read-write stream on a write-only stream's file on Windows: the C runtime's _dup and
// _fdopen.
#include "tools/q32pcx/files/update_stream.h"

#include <io.h>

FILE *UpdateStreamOf(FILE *file)
{
    int both = _dup(_fileno(file));
    FILE *readable = both < 0 ? nullptr : _fdopen(both, "r+b");
    if (!readable && both >= 0)
        _close(both);
    return readable;
}
