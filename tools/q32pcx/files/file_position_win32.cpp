// Stream positions and file sizes on Windows: the C runtime's 64-bit calls, long being
// 32 bits there.
#include "tools/q32pcx/files/file_position.h"

#include <sys/stat.h>

int64_t StreamPosition(FILE *file)
{
    return _ftelli64(file);
}

bool SeekStream(FILE *file, int64_t offset, int whence)
{
    return _fseeki64(file, offset, whence) == 0;
}

int64_t RegularFileSize(FILE *file)
{
    struct _stati64 status;
    if (_fstati64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    return (int64_t)status.st_size;
}
