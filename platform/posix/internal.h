// What the areas of the POSIX platform layer share among themselves: the handle
// tables, the fault checks and the text copy that every "copy into a buffer"
// call uses. Not part of the layer's interface.
#pragma once

#include <cstdint>
#include <map>

#include "hooks.h"

namespace platform {

// Each kind of handle has its own range, so that a handle of one kind is never
// mistaken for another and a stale handle is recognised as such. Fds stay below
// memoryFileFirst, so a memory file cannot clash with a file descriptor.
constexpr uint32_t memoryFirst = 0x00010000, memoryLast = 0x0FFFFFFF;
constexpr uint32_t paletteFirst = 0x10000000, paletteLast = 0x17FFFFFF;
constexpr uint32_t dcFirst = 0x18000000, dcLast = 0x1FFFFFFF;
constexpr uint32_t windowFirst = 0x20000000, windowLast = 0x2FFFFFFF;
constexpr uint32_t instanceFirst = 0x30000000, instanceLast = 0x3FFFFFFF;
constexpr uint32_t memoryFileFirst = 0x40000000, memoryFileLast = 0x4FFFFFFF;

// Live objects of one kind under 32-bit ids handed out in increasing order, so
// that a freed id comes back only after the whole range has gone round.
template <typename T>
class HandleTable {
public:
    HandleTable(uint32_t first, uint32_t last) : first_(first), last_(last), next_(first) {}

    // 0 when the range is exhausted.
    uint32_t Add(const T &object)
    {
        for (uint32_t tries = 0; tries <= last_ - first_; ++tries) {
            uint32_t id = next_;
            next_ = next_ == last_ ? first_ : next_ + 1;
            if (live_.find(id) == live_.end()) {
                live_.emplace(id, object);
                return id;
            }
        }
        return 0;
    }
    T *Find(uint32_t id)
    {
        auto found = live_.find(id);
        return found == live_.end() ? nullptr : &found->second;
    }
    bool Remove(uint32_t id) { return live_.erase(id) != 0; }
    int Count() const { return (int)live_.size(); }
    template <typename F>
    void ForEach(F visit) const
    {
        for (const auto &entry : live_)
            visit(entry.first, entry.second);
    }

private:
    uint32_t first_, last_, next_;
    std::map<uint32_t, T> live_;
};

// Counts one call of that kind; true when it is the call planned to fail.
bool CallFails(PlatformCall call);
// What a failing read delivers and a failing write stores (-1: nothing).
long ShortReadBytes();
long ShortWriteBytes();

// Copies at most size - 1 characters of text and a NUL; returns the count copied.
// Nothing is written when size <= 0.
int CopyText(const char *text, char *out, int size);

// The live counts of each area, gathered by PlatformGetCounts.
void MemoryCounts(PlatformCounts &counts);
void GdiCounts(PlatformCounts &counts);
void DialogCounts(PlatformCounts &counts);

// The registered resource tables (resources.cpp), for the dialog engine.
const PlatformDialogResource *FindDialogResource(HINSTANCE instance, UINT id);

}  // namespace platform
