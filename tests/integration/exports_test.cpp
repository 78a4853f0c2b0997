// The export table as a host meets it: every entry point resolved from the module
// file (by ordinal on Windows, by name natively), and what the module-level entry
// points and the stubs give.
#include <cstring>

#include "loaded_module.h"

namespace {

TEST(Exports, TheModuleHandlesOneFormat)
{
    EXPECT_EQ(Module().getFileFmtNum(), 1);
}

TEST(Exports, FormatInfoIsANewIdenticalBlockOnEveryCall)
{
    HGLOBAL first = Module().getFormatInfo();
    HGLOBAL second = Module().getFormatInfo();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    // Both blocks are still allocated here, so equal handles would mean that the module hands out
    // one shared block.
    EXPECT_NE(first, second);
    // GlobalSize may report more than was asked for, hence a lower bound and not equality.
    ASSERT_GE(GlobalSize(first), sizeof(FormatInfo));

    // Bytes not set below are expected to be zero, so stray data in a gap or after a string fails
    // as well.
    uint8_t expected[112] = {};
    expected[0] = 0x2F;
    expected[2] = 0x2F;
    // The lengths include the terminator: 3 + 1 for the short name and 13 + 1 for the long one.
    std::memcpy(expected + 28, "PCX", 4);
    std::memcpy(expected + 32, "PC Paintbrush", 14);
    expected[80] = 1;

    const uint8_t *a = (const uint8_t *)GlobalLock(first);
    const uint8_t *b = (const uint8_t *)GlobalLock(second);
    ASSERT_TRUE(a && b);
    for (size_t i = 0; i < sizeof expected; ++i) {
        EXPECT_EQ(a[i], expected[i]) << "byte " << i;
        EXPECT_EQ(a[i], b[i]) << "byte " << i;
    }
    GlobalUnlock(first);
    GlobalUnlock(second);
    // GlobalFree returns null on success. The blocks belong to the caller, which unlocks them
    // before freeing.
    EXPECT_FALSE(GlobalFree(first));
    EXPECT_FALSE(GlobalFree(second));
}

TEST(Exports, StubsGiveTheirConstantWhateverTheArguments)
{
    const PcxModule &m = Module();
    const DWORD argumentSets[][7] = {
        {0, 0, 0, 0, 0, 0, 0},
        {1, 2, 3, 4, 5, 6, 7},
        {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0xDEADBEEF, 12, 0, 1},
    };
    // Each stub takes as many leading values of the row as it has parameters, from two to seven.
    // Only getPreviewImage answers -1; the others answer 0.
    for (const DWORD *a : argumentSets) {
        EXPECT_EQ(m.showDlgOpenOption(a[0], a[1], a[2], a[3], a[4]), 0);
        EXPECT_EQ(m.fileReadVector(a[0], a[1], a[2], a[3], a[4], a[5], a[6]), 0);
        EXPECT_EQ(m.fileWriteVector(a[0], a[1], a[2], a[3], a[4]), 0);
        EXPECT_EQ(m.getOffsetTable(a[0], a[1]), 0);
        EXPECT_EQ(m.getPreviewImage(a[0], a[1]), -1);
    }
}

TEST(Exports, OpenOptionsAndVectorWritingAreOneRoutine)
{
    // The two entries must resolve to the same address. Giving them separate bodies fails here
    // even if both still return 0.
    EXPECT_EQ((void *)Module().showDlgOpenOption, (void *)Module().fileWriteVector);
}

TEST(Exports, AMissingModuleFileIsReportedNotLoaded)
{
    PcxModule missing;
    std::string error;
    std::string path = TemporaryPath("no-such-module.fio");
    // A failed load has to do three things: return false, explain itself in error and leave
    // library null.
    EXPECT_FALSE(LoadPcxModule(path.c_str(), &missing, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(missing.library, nullptr);
}

TEST(Exports, AFileWithoutTheExportsIsNotAModule)
{
    // A library that loads but lacks the entry points: the support library itself.
#ifdef _WIN32
    std::string path = DefaultModulePath();
    path = path.substr(0, path.find_last_of('\\') + 1) + "Q32MISC.DLL";
#else
    std::string path = DefaultModulePath();
    // The support library is looked for in the module's own folder. Without a slash in the path,
    // npos + 1 wraps to 0 and the bare file name remains.
    path = path.substr(0, path.find_last_of('/') + 1) + "libq32misc.so";
#endif
    PcxModule notAModule;
    std::string error;
    EXPECT_FALSE(LoadPcxModule(path.c_str(), &notAModule, &error));
    // The message must name an entry point, which shows that the failure came from looking up
    // exports.
    EXPECT_NE(error.find("qfDLLGetFileFmtNum"), std::string::npos) << error;
}

}  // namespace
