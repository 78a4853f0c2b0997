// File identities: what both platforms share (file_identity_posix.cpp and
// file_identity_win32.cpp look at the files).
#include "tools/q32pcx/files/file_identity.h"

#include "tools/q32pcx/files/file_identity_platform.h"

// Compares identity keys and builds the place keys that show when two outputs would land on one
// file. Empty keys match nothing, not even each other, since they identify no file.
bool SameFile(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    size_t colonA = a.find(':'), colonB = b.find(':');
    bool unknownVolume = a.compare(0, colonA, "?") == 0 || b.compare(0, colonB, "?") == 0;
    // From the colon on, only the file id is compared: "?:77" matches "5:77", but "4:77" and
    // "5:77" differ.
    return unknownVolume && colonA != std::string::npos && colonB != std::string::npos &&
           a.compare(colonA, std::string::npos, b, colonB, std::string::npos) == 0;
}

std::string InputIdentityKey(const std::string &in)
{
    return in == "-" ? StandardStreamIdentityKey(0) : FileIdentityKey(in);
}

std::string OutputPlaceKey(const std::string &path)
{
    std::string file = FileIdentityKey(path);
    // The prefixes "file", "in" and "path" keep the three kinds of key from ever matching each
    // other.
    if (!file.empty())
        return "file " + file;
    size_t start = NameStart(path);
    std::string directory = start == 0 ? std::string(".") : path.substr(0, start);
    // Asked once for a run of outputs in one directory (a batch's plan).
    thread_local std::string lastDirectory, lastPlace;
    // directory is never empty, so an empty lastDirectory marks this thread's first call.
    if (lastDirectory.empty() || directory != lastDirectory) {
        lastPlace = FileIdentityKey(directory);
        lastDirectory = directory;
    }
    const std::string &place = lastPlace;
    if (place.empty())
        return "path " + FoldedName(path);
    return "in " + place + " " + FoldedName(path.substr(start));
}
