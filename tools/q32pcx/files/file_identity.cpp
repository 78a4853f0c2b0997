// File identities: stat natively, GetFileInformationByHandle on Windows.
#include "tools/q32pcx/files/file_identity.h"

#include "tools/q32pcx/files/path_name.h"
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include "host/long_path.h"
#endif

namespace {

#ifdef _WIN32
// The name as its file system compares it: Windows ignores case (and not only ASCII's).
std::string FoldedName(const std::string &name)
{
    if (name.empty())
        return name;
    int length = MultiByteToWideChar(CP_ACP, 0, name.data(), (int)name.size(), nullptr, 0);
    if (length <= 0)
        return name;
    std::wstring wide((size_t)length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, name.data(), (int)name.size(), &wide[0], length);
    CharUpperBuffW(&wide[0], (DWORD)length);
    std::string folded;
    for (wchar_t c : wide) {  // the UTF-16 units as they are: only equality matters
        folded += (char)(c & 0xFF);
        folded += (char)(c >> 8);
    }
    return folded;
}

// A drive-relative name (C:name) has its directory in its drive.
size_t NameStart(const std::string &path)
{
    size_t start = BaseNameStart(path);
    if (start == 0 && path.size() >= 2 && path[1] == ':')
        start = 2;
    return start;
}
#else
std::string FoldedName(const std::string &name)
{
    return name;
}

size_t NameStart(const std::string &path)
{
    return BaseNameStart(path);
}
#endif

}  // namespace

#ifdef _WIN32
namespace {

std::string HandleIdentityKey(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return std::string();
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string(((unsigned long long)info.nFileIndexHigh << 32) | info.nFileIndexLow);
}

}  // namespace
#endif

std::string StandardStreamIdentityKey(int stream)
{
#ifdef _WIN32
    HANDLE file = GetStdHandle(stream == 0 ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
    if (file == INVALID_HANDLE_VALUE || file == nullptr || GetFileType(file) != FILE_TYPE_DISK)
        return std::string();
    std::string key = HandleIdentityKey(file);
    if (!key.empty())
        return key;
    // Wine describes a standard handle a shell opened on a file by its file id alone: the
    // volume is unknown, and the key matches that id on any (SameFile).
    FILE_ID_INFO id;
    if (!GetFileInformationByHandleEx(file, FileIdInfo, &id, sizeof id))
        return std::string();
    unsigned long long index;
    std::memcpy(&index, id.FileId.Identifier, sizeof index);
    std::string volume = id.VolumeSerialNumber ? std::to_string((DWORD)id.VolumeSerialNumber) : "?";
    return volume + ":" + std::to_string(index);
#else
    struct stat status;
    if (fstat(stream, &status) != 0 || !S_ISREG(status.st_mode))
        return std::string();
    return FileIdentityKey(status);
#endif
}

bool SameFile(const std::string &a, const std::string &b)
{
    if (a.empty() || b.empty())
        return false;
    if (a == b)
        return true;
    size_t colonA = a.find(':'), colonB = b.find(':');
    bool unknownVolume = a.compare(0, colonA, "?") == 0 || b.compare(0, colonB, "?") == 0;
    return unknownVolume && colonA != std::string::npos && colonB != std::string::npos &&
           a.compare(colonA, std::string::npos, b, colonB, std::string::npos) == 0;
}

std::string InputIdentityKey(const std::string &in)
{
    return in == "-" ? StandardStreamIdentityKey(0) : FileIdentityKey(in);
}

std::string FileIdentityKey(const std::string &path)
{
#ifdef _WIN32
    // Attributes only, shared every way: a file another program (or this one) has open
    // is identified too. Directories open only with backup semantics.
    HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string key = HandleIdentityKey(file);
    CloseHandle(file);
    return key;
#else
    struct stat status;
    if (LongStat(path.c_str(), &status) != 0)
        return std::string();
    return FileIdentityKey(status);
#endif
}

#ifndef _WIN32
std::string FileIdentityKey(const struct stat &status)
{
    return std::to_string((unsigned long long)status.st_dev) + ":" +
           std::to_string((unsigned long long)status.st_ino);
}
#endif

std::string OutputPlaceKey(const std::string &path)
{
    std::string file = FileIdentityKey(path);
    if (!file.empty())
        return "file " + file;
    size_t start = NameStart(path);
    std::string directory = start == 0 ? std::string(".") : path.substr(0, start);
    // Asked once for a run of outputs in one directory (a batch's plan).
    thread_local std::string lastDirectory, lastPlace;
    if (lastDirectory.empty() || directory != lastDirectory) {
        lastPlace = FileIdentityKey(directory);
        lastDirectory = directory;
    }
    const std::string &place = lastPlace;
    if (place.empty())
        return "path " + FoldedName(path);
    return "in " + place + " " + FoldedName(path.substr(start));
}
