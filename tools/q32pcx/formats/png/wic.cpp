/*
 * Lets the platform's imaging component work on the tool's own stdio file. WicFactory hands out
 * the one shared factory, and FileStream turns the component's stream calls into stdio calls on a
 * FILE that its owner opens and closes. A failed read, write or seek returns an error code to the
 * component and also leaves its reason in failure_, which the PNG writer checks after its commits.
 */
#include "tools/q32pcx/formats/png/wic.h"

#include <cerrno>
#include <cstring>

#include "tools/q32pcx/files/system_error.h"

// Only a factory that was really made is kept, so a call after a failure tries again.
IWICImagingFactory *WicFactory(FileFailure *failure)
{
    static IWICImagingFactory *factory = nullptr;
    static HRESULT made = E_FAIL;
    if (!factory) {
        // Kept for the process's life; S_FALSE or RPC_E_CHANGED_MODE: COM already runs.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        made = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, (void **)&factory);
        if (FAILED(made))
            factory = nullptr;
    }
    if (!factory)
        FailInput(failure, WicFailure("the platform's imaging component is not available", made));
    return factory;
}

std::string WicFailure(const char *what, HRESULT result)
{
    char text[512] = "";
    // No arguments are passed, so placeholders such as %1 must stay as plain text.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, (DWORD)result, 0, text, sizeof text, nullptr);
    // System messages usually end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied". With no message, length is 0 and the code stands alone.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '.'))
        text[--length] = 0;
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", (unsigned long)result);
    return std::string(what) + " (" + code + (length ? std::string(": ") + text : "") + ")";
}

HRESULT STDMETHODCALLTYPE FileStream::QueryInterface(REFIID id, void **object)
{
    // No AddRef here: the count is fixed, and the owner decides the lifetime.
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_ISequentialStream) ||
        IsEqualIID(id, IID_IStream)) {
        *object = static_cast<IStream *>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE FileStream::Read(void *data, ULONG size, ULONG *done)
{
    size_t got = fread(data, 1, size, file_);
    if (done)
        *done = (ULONG)got;
    if (got == size)
        return S_OK;
    if (ferror(file_)) {
        failure_ = strerror(errno);
        return STG_E_READFAULT;
    }
    return S_FALSE;  // the end of the file
}

HRESULT STDMETHODCALLTYPE FileStream::Write(const void *data, ULONG size, ULONG *done)
{
    bool put = WriteAll(data, size, file_);
    // WriteAll tells only whether everything went out, so a partial write counts as 0 bytes.
    if (done)
        *done = put ? size : 0;
    if (put)
        return S_OK;
    int code = LastWriteErrorCode();
    if (failure_.empty()) {  // the first failure's reason (an encoder may write on after it)
        failure_ = SystemErrorText(code);
        diskFull_ = IsDiskFull(code);
    }
    return IsDiskFull(code) ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

HRESULT STDMETHODCALLTYPE FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position)
{
    int whence = origin == STREAM_SEEK_SET ? SEEK_SET : origin == STREAM_SEEK_CUR ? SEEK_CUR : SEEK_END;
    if (_fseeki64(file_, move.QuadPart, whence) != 0) {
        failure_ = strerror(errno);
        return STG_E_INVALIDFUNCTION;
    }
    if (position)
        position->QuadPart = (ULONGLONG)_ftelli64(file_);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileStream::Stat(STATSTG *status, DWORD)
{
    memset(status, 0, sizeof *status);
    status->type = STGTY_STREAM;
    // The size is found by seeking to the end, so the position is saved and restored for the next
    // read or write.
    __int64 here = _ftelli64(file_);
    if (here < 0 || _fseeki64(file_, 0, SEEK_END) != 0)
        return STG_E_INVALIDFUNCTION;
    status->cbSize.QuadPart = (ULONGLONG)_ftelli64(file_);
    _fseeki64(file_, here, SEEK_SET);
    return S_OK;
}
