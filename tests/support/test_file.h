// A file for the module to read or write, in both lanes: a memory file of the platform
// layer natively, a real temporary file on Windows. It holds the given bytes and stands at
// its start.
#pragma once

#include <vector>

#include "platform/platform.h"
#ifndef _WIN32
#include "platform/posix/hooks.h"
#endif

namespace testsupport {

class TestFile {
public:
    explicit TestFile(const std::vector<BYTE> &content = {})
    {
#ifdef _WIN32
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        GetTempFileNameA(folder, "q32", 0, path_);
        file_ = _lcreat(path_, 0);
        if (!content.empty())
            _lwrite(file_, (LPCCH)content.data(), (UINT)content.size());
        _llseek(file_, 0, FILE_BEGIN);
#else
        file_ = PlatformOpenMemoryFile(content.data(), content.size());
#endif
    }
    ~TestFile()
    {
#ifdef _WIN32
        _lclose(file_);
        DeleteFileA(path_);
#else
        PlatformCloseMemoryFile(file_);
#endif
    }
    TestFile(const TestFile &) = delete;
    TestFile &operator=(const TestFile &) = delete;

    HFILE handle() const { return file_; }
    LONG position() const { return _llseek(file_, 0, FILE_CURRENT); }

    // Everything the file holds; the position is left where it was.
    std::vector<BYTE> bytes() const
    {
#ifdef _WIN32
        LONG position = _llseek(file_, 0, FILE_CURRENT);
        LONG size = _llseek(file_, 0, FILE_END);
        std::vector<BYTE> all(size > 0 ? (size_t)size : 0);
        _llseek(file_, 0, FILE_BEGIN);
        if (!all.empty())
            _lread(file_, all.data(), (UINT)all.size());
        _llseek(file_, position, FILE_BEGIN);
        return all;
#else
        const BYTE *data = (const BYTE *)PlatformMemoryFileData(file_);
        return std::vector<BYTE>(data, data + PlatformMemoryFileSize(file_));
#endif
    }

private:
    HFILE file_;
#ifdef _WIN32
    char path_[MAX_PATH] = {};
#endif
};

}  // namespace testsupport
