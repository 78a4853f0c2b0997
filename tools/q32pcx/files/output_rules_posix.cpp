// What is at an output's path, natively: lstat, then stat through a link.
#include "tools/q32pcx/files/output_rules_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/file_identity.h"

ExistingOutput LookAtOutput(const std::string &path, OutputLook *look)
{
    ExistingOutput found;
    struct stat status;
    // lstat first: of a path that is no link it says what stat would, and the creation
    // of the output takes it too.
    bool there = LongStat(path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (there && S_ISLNK(status.st_mode)) {
        there = LongStat(path.c_str(), &status) == 0;
    } else if (look) {
        look->seen = true;
        look->replacedMode = there && S_ISREG(status.st_mode) ? (int)(status.st_mode & 07777) : -1;
    }
    if (there) {
        bool writable = (status.st_mode & S_IWUSR) != 0;
        static const uid_t user = geteuid();  // asked once: the tool never changes it
        if (user != 0 && user != status.st_uid)
            writable = LongAccess(path.c_str(), W_OK) == 0;
        found.identity = FileIdentityKey(status);
        found.state = writable ? OutputState::Writable : OutputState::ReadOnly;
    }
    return found;
}
