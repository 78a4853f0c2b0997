// File identities natively: device and inode, from stat; names compared as they are.
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/files/file_identity_platform.h"

#include <sys/stat.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/path_name.h"

// Builds identity keys from stat results. Paths and standard streams both end in the overload
// taking a stat, so a redirected stream and a path to the same file get equal keys.
std::string FoldedName(const std::string &name)
{
    return name;
}

size_t NameStart(const std::string &path)
{
    return BaseNameStart(path);
}

std::string StandardStreamIdentityKey(int stream)
{
    struct stat status;
    // Also covers a closed stream, where fstat fails.
    if (fstat(stream, &status) != 0 || !S_ISREG(status.st_mode))
        return std::string();
    return FileIdentityKey(status);
}

std::string FileIdentityKey(const std::string &path)
{
    struct stat status;
    if (LongStat(path.c_str(), &status) != 0)
        return std::string();
    return FileIdentityKey(status);
}

std::string FileIdentityKey(const struct stat &status)
{
    // The colon keeps device 1, inode 23 apart from device 12, inode 3.
    return std::to_string((unsigned long long)status.st_dev) + ":" +
           std::to_string((unsigned long long)status.st_ino);
}
