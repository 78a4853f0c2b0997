// Global memory: blocks under 32-bit handles with lock counts.
//
// Every block, fixed or movable, keeps its handle for life, and GlobalReAlloc
// keeps the handle too (the data may move: a caller locks again afterwards).
// Locks are counted for fixed blocks as well, so that a lock without its unlock
// shows in the live counts. GlobalFree of a locked block frees it, as Win32
// does; such frees are counted in PlatformCounts::freedWhileLocked.
#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace {

// A 32-bit host cannot hold more than this in one block.
constexpr SIZE_T largestBlock = 0x7FFFFFFF;

struct Block {
    BYTE *data;
    SIZE_T size;
    UINT flags;
    int locks;
};

struct MemoryState {
    platform::HandleTable<Block> blocks{platform::memoryFirst, platform::memoryLast};
    int freedWhileLocked = 0;
};

MemoryState memory;

// Bytes that nobody asked to be zero are visibly garbage, the same on every run.
constexpr BYTE garbage = 0xCD;

// Room for at least one byte, so an empty block still has an address to lock.
BYTE *NewData(SIZE_T bytes, bool zero)
{
    if (bytes > largestBlock)
        return nullptr;
    SIZE_T room = bytes ? bytes : 1;
    BYTE *data = (BYTE *)std::malloc(room);
    if (data)
        std::memset(data, zero ? 0 : garbage, room);
    return data;
}

}  // namespace

namespace platform {

void MemoryCounts(PlatformCounts &counts)
{
    counts.memoryBlocks = memory.blocks.Count();
    counts.locks = 0;
    memory.blocks.ForEach([&](uint32_t, const Block &block) { counts.locks += block.locks; });
    counts.freedWhileLocked = memory.freedWhileLocked;
}

}  // namespace platform

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (platform::CallFails(PlatformCallAlloc))
        return 0;
    BYTE *data = NewData(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data)
        return 0;
    HGLOBAL handle = memory.blocks.Add(Block{data, bytes, flags, 0});
    if (!handle)
        std::free(data);
    return handle;
}

// The data always moves to a new place, so that a pointer kept across the call
// is caught by the sanitizers rather than silently working.
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags)
{
    if (platform::CallFails(PlatformCallRealloc))
        return 0;
    Block *block = memory.blocks.Find(mem);
    if (!block)
        return 0;
    BYTE *data = NewData(bytes, false);
    if (!data)
        return 0;
    SIZE_T kept = bytes < block->size ? bytes : block->size;
    std::memcpy(data, block->data, kept);
    if (bytes > kept)
        std::memset(data + kept, (flags & GMEM_ZEROINIT) ? 0 : garbage, bytes - kept);
    std::free(block->data);
    block->data = data;
    block->size = bytes;
    return mem;
}

LPVOID GlobalLock(HGLOBAL mem)
{
    if (platform::CallFails(PlatformCallLock))
        return nullptr;
    Block *block = memory.blocks.Find(mem);
    if (!block)
        return nullptr;
    ++block->locks;
    return block->data;
}

// TRUE while the block stays locked; FALSE once unlocked, or when it was not locked.
BOOL GlobalUnlock(HGLOBAL mem)
{
    Block *block = memory.blocks.Find(mem);
    if (!block || block->locks == 0)
        return FALSE;
    --block->locks;
    return block->locks > 0;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    Block *block = memory.blocks.Find(mem);
    if (!block)
        return mem;
    if (block->locks > 0)
        ++memory.freedWhileLocked;
    std::free(block->data);
    memory.blocks.Remove(mem);
    return 0;
}

SIZE_T GlobalSize(HGLOBAL mem)
{
    Block *block = memory.blocks.Find(mem);
    return block ? block->size : 0;
}
