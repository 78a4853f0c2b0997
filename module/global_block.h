// GlobalBlock: one movable, zero-initialised global memory block, allocated and locked for the
// life of the object, unlocked and freed by its destructor, on every path out of the routine
// that made it. No exceptions: a block that cannot be had (the allocation or the lock fails)
// is reported once, at the site the maker names, and ok() is false.
#pragma once

#include "module/report.h"
#include "platform/platform.h"

// Bytes added to the computed size of every working block. The size formulas already cover
// every byte a routine writes or reads; this is a margin against an error in one of them,
// for blocks that live only as long as one call.
constexpr DWORD blockSlack = 16;

class GlobalBlock {
public:
    // Reports failureSite when the block cannot be had.
    GlobalBlock(DWORD bytes, ErrorSite failureSite) : GlobalBlock(bytes) { ReportIfFailed(failureSite); }
    // Reports nothing: the caller says what failed.
    explicit GlobalBlock(DWORD bytes)
    {
        handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (handle_ == 0)
            return;
        data_ = GlobalLock(handle_);
        if (data_ == nullptr) {
            // A block that cannot be locked is memory that cannot be had.
            GlobalFree(handle_);
            handle_ = 0;
        }
    }
    ~GlobalBlock()
    {
        if (handle_ == 0)
            return;
        GlobalUnlock(handle_);
        GlobalFree(handle_);
    }
    GlobalBlock(const GlobalBlock &) = delete;
    GlobalBlock &operator=(const GlobalBlock &) = delete;

    bool ok() const { return data_ != nullptr; }
    template <typename T> T *as() const { return (T *)data_; }
    BYTE *bytes() const { return (BYTE *)data_; }

    // Hands the block over, unlocked and not freed: it is the caller's (the host's) now.
    HGLOBAL Release()
    {
        HGLOBAL handle = handle_;
        GlobalUnlock(handle_);
        handle_ = 0;
        data_ = nullptr;
        return handle;
    }

private:
    void ReportIfFailed(ErrorSite site) const
    {
        if (data_ == nullptr)
            ReportFailure(site);
    }

    HGLOBAL handle_ = 0;
    void *data_ = nullptr;
};
