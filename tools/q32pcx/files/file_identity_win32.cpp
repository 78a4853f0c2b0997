// File identities on Windows: the volume's serial number and the file index, from
// GetFileInformationByHandle; names compared with case folded.
#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/files/file_identity_platform.h"

#include <cstring>

#include <windows.h>

#include "tools/q32pcx/files/path_name.h"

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

std::string StandardStreamIdentityKey(int stream)
{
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
}

std::string FileIdentityKey(const std::string &path)
{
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
}
