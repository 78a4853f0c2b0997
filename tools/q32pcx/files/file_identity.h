// Which file a path names, so that two names of one file are seen to be one: a.pcx and
// .\a.pcx, A.PPM and a.ppm where the file system ignores case, a link and its target.
#pragma once

#include <string>

// A key for the file at path, equal for every name of one file: its device and inode,
// on Windows its volume's serial number and its file index. Empty when nothing can be
// opened there.
std::string FileIdentityKey(const std::string &path);
#ifndef _WIN32
struct stat;
// The same key from what stat said of a file, without looking again.
std::string FileIdentityKey(const struct stat &status);
#endif

// The key of a standard stream (0: input, 1: output) when it is a file: a pipe, a
// terminal or a device is no file an output could replace. Empty otherwise.
std::string StandardStreamIdentityKey(int stream);
// Whether two keys name one file: equal, or (a standard handle under Wine, whose volume
// is unknown, "?:ID") of one file id.
bool SameFile(const std::string &a, const std::string &b);
// The key of an input by its name, standard input's for "-".
std::string InputIdentityKey(const std::string &in);

// A key for the place an output goes to, taken before anything is written: the file's
// identity when it exists, else its directory's identity and its name in it (on Windows
// with case folded, as its file systems ignore case); when the directory is not there
// either, the path itself.
std::string OutputPlaceKey(const std::string &path);
