// Planning a run's inputs on Windows.
#include "tools/q32pcx/convert/convert_inputs_platform.h"

#include <sys/stat.h>

#include "tools/q32pcx/files/file_identity.h"

bool LookAtNamedInput(const std::string &in, std::string *identity, int64_t *size)
{
    *identity = FileIdentityKey(in);  // by handle: stat has no file index there
    struct _stati64 status;
    bool there = _stati64(in.c_str(), &status) == 0;
    *size = there ? (int64_t)status.st_size : -1;
    return there && (status.st_mode & _S_IFMT) == _S_IFREG;
}
