// What is at an output's path on Windows: stat for the mode, the file's handle for which
// file it is.
#include "tools/q32pcx/files/output_rules_platform.h"

#include <sys/stat.h>

#include "tools/q32pcx/files/file_identity.h"

ExistingOutput LookAtOutput(const std::string &path, OutputLook *)
{
    ExistingOutput found;
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
        bool writable = (status.st_mode & S_IWUSR) != 0;
        found.state = writable ? OutputState::Writable : OutputState::ReadOnly;
    }
    found.identity = FileIdentityKey(path);  // by handle: stat has no file index there
    return found;
}
