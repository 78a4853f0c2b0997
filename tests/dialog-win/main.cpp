// Loads the built Q32PCX.FIO from beside the test, as a host would, and takes
// qfPcxShowDlgFileData by its ordinal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "dialog_win.h"

namespace {

constexpr WORD ordinalShowDlgFileData = 14;

HMODULE LoadModuleBesideTest()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path too long for the buffer comes back cut, with a length equal to the buffer size, so
    // that counts as failure too.
    if (length == 0 || length >= sizeof path)
        return nullptr;
    char *name = std::strrchr(path, '\\');
    // The sizeof includes the terminator, 11 bytes in all, so with MAX_PATH at 260 the directory
    // and its backslash may take at most 249.
    if (!name || (size_t)(name + 1 - path) + sizeof "Q32PCX.FIO" > sizeof path)
        return nullptr;
    std::strcpy(name + 1, "Q32PCX.FIO");
    return LoadLibraryA(path);
}

}  // namespace

int main(int argc, char **argv)
{
    HMODULE module = LoadModuleBesideTest();
    FARPROC entry = module ? GetProcAddress(module, MAKEINTRESOURCEA(ordinalShowDlgFileData)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "Q32PCX.FIO or its ordinal %u cannot be loaded (error %lu)\n",
                     ordinalShowDlgFileData, GetLastError());
        return 1;
    }
    // Set before the tests run; main never frees the module, so the address stays valid
    // throughout.
    SetShowDialogEntry((ShowDlgFileData)(void *)entry);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
