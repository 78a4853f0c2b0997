// The platform's imaging component (WIC) as the windows build's PNG codec uses it: the
// factory, a holder for COM pointers, the texts of failures, and a COM stream over the
// tool's own stdio file (so that reads and writes fail with the system's reason, as
// natively, and a failed write closes the file before its buffer goes).
#pragma once
#ifdef _WIN32

#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <string>

#include "tools/q32pcx/failure/failure.h"

// A COM pointer released when it goes.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr &) = delete;
    ComPtr &operator=(const ComPtr &) = delete;
    ~ComPtr() { Reset(); }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    T **out()
    {
        Reset();
        return &p_;
    }
    void Reset()
    {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }

private:
    T *p_ = nullptr;
};

// The process's imaging factory, made on first use (COM started for this thread);
// nullptr with *failure (an input's) when the platform has none.
IWICImagingFactory *WicFactory(FileFailure *failure);

// "what (0x88982F50: the system's text)".
std::string WicFailure(const char *what, HRESULT result);

// An IStream over a stdio file the caller keeps open for the stream's life. A failed
// read or write keeps errno's text in failure(). Not reference-counted for the caller:
// it lives as long as its owner, which outlives every COM object given it.
class FileStream : public IStream {
public:
    explicit FileStream(FILE *file) : file_(file) {}
    const std::string &failure() const { return failure_; }
    // Whether the first failed write found the disk full.
    bool diskFull() const { return diskFull_; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // ISequentialStream
    HRESULT STDMETHODCALLTYPE Read(void *data, ULONG size, ULONG *done) override;
    HRESULT STDMETHODCALLTYPE Write(const void *data, ULONG size, ULONG *done) override;
    // IStream
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *status, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream **) override { return E_NOTIMPL; }

private:
    FILE *file_;
    std::string failure_;
    bool diskFull_ = false;
};

#endif  // _WIN32
