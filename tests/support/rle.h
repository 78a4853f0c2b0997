// The plain run-length encoding the tests build files from: every stretch of equal bytes,
// cut from its front into pieces of 63; a piece of one byte below 0xC0 is that byte, any
// other piece C0 + its length and the value. Runs cross whatever ends lie in the bytes given
// (planes, lines): encode each plane-line on its own to keep them apart.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/platform.h"

namespace testsupport {

inline std::vector<BYTE> Rle(const std::vector<BYTE> &raw)
{
    std::vector<BYTE> out;
    for (size_t i = 0; i < raw.size();) {
        size_t run = 1;
        while (i + run < raw.size() && run < 63 && raw[i + run] == raw[i])
            ++run;
        if (run == 1 && raw[i] < 0xC0) {
            out.push_back(raw[i]);
        } else {
            out.push_back((BYTE)(0xC0 | run));
            out.push_back(raw[i]);
        }
        i += run;
    }
    return out;
}

}  // namespace testsupport
