// Loads a module file the way the host does (by path, at run time) and shows what
// it says about its format: qfDLLGetFileFmtNum and the FormatInfo block.
//   q32demo path/to/Q32PCX.FIO
#include <dlfcn.h>

#include <cstdio>

#include "module/exports.h"
#include "module/filedata.h"
#include "support/cp1252.h"

namespace {

// Loads the module named on the command line, looks up two exports by name, and prints the format
// number and the FormatInfo block as fields and as a hex dump. The block comes as a global handle,
// so main locks it for ShowFormatInfo, then unlocks and frees it before unloading the module. The
// exit code is 2 for wrong usage and 1 for a failed load, lookup or block.
typedef INT(WINAPI *GetFileFmtNum)(void);
typedef HGLOBAL(WINAPI *GetFormatInfo)(void);

void ShowFormatInfo(const FormatInfo &info)
{
    // One zeroed byte more than the field, so a name that fills its field still ends in a
    // terminator.
    char shortName[sizeof info.shortName + 1] = {};
    char longName[sizeof info.longName + 1] = {};
    // Sized from the longer buffer at four bytes per character, and used for both names in turn.
    char utf8[4 * sizeof longName];
    for (size_t i = 0; i < sizeof info.shortName; ++i)
        shortName[i] = info.shortName[i];
    for (size_t i = 0; i < sizeof info.longName; ++i)
        longName[i] = info.longName[i];

    std::printf("qfPcxGetFormatInfo: a block of %zu bytes\n", sizeof info);
    std::printf("  caps1 0x%04X  caps2 0x%04X  word at 80: %d\n", info.caps1, info.caps2,
                info.word80);
    Cp1252ToUtf8(shortName, utf8, sizeof utf8);
    std::printf("  short name \"%s\"\n", utf8);
    Cp1252ToUtf8(longName, utf8, sizeof utf8);
    std::printf("  long name  \"%s\"\n", utf8);

    const unsigned char *bytes = (const unsigned char *)&info;
    for (size_t row = 0; row < sizeof info; row += 16) {
        std::printf("  %3zu:", row);
        // The second bound cuts the last row short when the size is not a multiple of 16.
        for (size_t i = row; i < row + 16 && i < sizeof info; ++i)
            std::printf(" %02X", bytes[i]);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODULE\n", argv[0]);
        return 2;
    }
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first
    // call.
    void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    GetFileFmtNum getFileFmtNum = (GetFileFmtNum)dlsym(module, "qfDLLGetFileFmtNum");
    GetFormatInfo getFormatInfo = (GetFormatInfo)dlsym(module, "qfPcxGetFormatInfo");
    if (!getFileFmtNum || !getFormatInfo) {
        std::fprintf(stderr, "%s lacks the module-level exports\n", argv[1]);
        dlclose(module);
        return 1;
    }

    std::printf("module: %s\n", argv[1]);
    std::printf("qfDLLGetFileFmtNum: %d\n", getFileFmtNum());
    HGLOBAL block = getFormatInfo();
    int status = 0;
    if (!block) {
        std::printf("qfPcxGetFormatInfo: no block\n");
        status = 1;
    } else if (const FormatInfo *info = (const FormatInfo *)GlobalLock(block)) {
        ShowFormatInfo(*info);
        GlobalUnlock(block);
    } else {
        status = 1;
    }
    if (block)
        GlobalFree(block);
    // Comes last, since both function pointers are invalid once the module is unloaded.
    dlclose(module);
    return status;
}
