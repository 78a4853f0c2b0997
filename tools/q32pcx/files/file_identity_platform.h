// Each platform's half of file identities (file_identity_posix.cpp,
// file_identity_win32.cpp) besides the keys file_identity.h declares: how names compare.
#pragma once

#include <cstddef>
#include <string>

// The name as its file system compares it: natively as it is; Windows ignores case (and
// not only ASCII's).
std::string FoldedName(const std::string &name);
// Where the name in path starts after its directory; on Windows a drive-relative name
// (C:name) has its directory in its drive.
size_t NameStart(const std::string &path);
