// Planning a run's inputs, natively.
#include "tools/q32pcx/convert/convert_inputs_platform.h"

#include <sys/stat.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/file_identity.h"

bool LookAtNamedInput(const std::string &in, std::string *identity, int64_t *size)
{
    // One stat for both: which file it is, and whether it is one to look into.
    struct stat status;
    bool there = LongStat(in.c_str(), &status) == 0;
    *identity = there ? FileIdentityKey(status) : std::string();
    *size = there ? (int64_t)status.st_size : -1;
    return there && S_ISREG(status.st_mode);
}
