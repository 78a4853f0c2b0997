// What a global block holds, copied out under a lock of its own.
#pragma once

#include <cstring>
#include <vector>

#include "module/filedata.h"
#include "platform/platform.h"

namespace testsupport {

// Every byte of the block, as GlobalSize counts them.
inline std::vector<BYTE> BlockBytes(HGLOBAL block)
{
    const BYTE *bytes = (const BYTE *)GlobalLock(block);
    std::vector<BYTE> all(bytes, bytes + GlobalSize(block));
    GlobalUnlock(block);
    return all;
}

// The FileData the block starts with.
inline FileData CopyFileData(HGLOBAL block)
{
    FileData copy;
    const FileData *fileData = (const FileData *)GlobalLock(block);
    std::memcpy(&copy, fileData, sizeof copy);
    GlobalUnlock(block);
    return copy;
}

}  // namespace testsupport
