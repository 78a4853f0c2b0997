// Stream positions and file sizes, natively: off_t is 64 bits.
#include "tools/q32pcx/files/file_position.h"

#include <sys/stat.h>

int64_t StreamPosition(FILE *file)
{
    return (int64_t)ftello(file);
}

bool SeekStream(FILE *file, int64_t offset, int whence)
{
    return fseeko(file, (off_t)offset, whence) == 0;
}

int64_t RegularFileSize(FILE *file)
{
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return (int64_t)status.st_size;
}
