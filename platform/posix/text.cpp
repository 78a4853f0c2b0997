// Text calls on single-byte Windows-1252 strings. As on Win32, a null string
// is tolerated: the copies return NULL, lstrlenA counts 0.
#include "internal.h"

namespace {

// Windows-1252 upper-case letters and their lower-case partners.
BYTE LowerCp1252(BYTE c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return (BYTE)(c + 0x20);
    switch (c) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: return c;
    }
}

}  // namespace

namespace platform {

int CopyText(const char *text, char *out, int size)
{
    if (!out || size <= 0)
        return 0;
    int count = 0;
    if (text)
        while (count < size - 1 && text[count]) {
            out[count] = text[count];
            ++count;
        }
    out[count] = '\0';
    return count;
}

}  // namespace platform

LPSTR lstrcpyA(LPSTR dest, LPCSTR src)
{
    if (!dest || !src)
        return nullptr;
    LPSTR out = dest;
    while ((*out++ = *src++) != '\0') {
    }
    return dest;
}

// Copies at most max - 1 characters and always ends with a NUL (when max > 0).
LPSTR lstrcpynA(LPSTR dest, LPCSTR src, int max)
{
    if (!dest || !src)
        return nullptr;
    platform::CopyText(src, dest, max);
    return dest;
}

LPSTR lstrcatA(LPSTR dest, LPCSTR src)
{
    if (!dest || !src)
        return nullptr;
    lstrcpyA(dest + lstrlenA(dest), src);
    return dest;
}

int lstrlenA(LPCSTR text)
{
    if (!text)
        return 0;
    int length = 0;
    while (text[length])
        ++length;
    return length;
}

// A "pointer" below 0x10000 is a single character, lowered and returned the same way.
LPSTR CharLowerA(LPSTR text)
{
    if (IS_INTRESOURCE(text))
        return (LPSTR)(ULONG_PTR)LowerCp1252((BYTE)(ULONG_PTR)text);
    for (BYTE *c = (BYTE *)text; *c; ++c)
        *c = LowerCp1252(*c);
    return text;
}
