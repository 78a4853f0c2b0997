// Bytes as "0A 05 01 08", for test messages that compare file contents.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace testsupport {

inline std::string Hex(const std::vector<BYTE> &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (BYTE b : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace testsupport
