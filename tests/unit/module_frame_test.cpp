// The module frame: the FormatInfo block byte for byte, the stubs, the attach
// handler for the reasons it ignores, and ReportError with its preloaded texts and
// its fallback for a text that cannot be loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/exports.h"
#include "module/filedata.h"
#include "module/globals.h"
#include "module/report.h"
#include "support/platform_state.h"
#include "support/reports.h"

namespace {

// ---- FormatInfo -------------------------------------------------------------------------

std::vector<unsigned char> ExpectedFormatInfo()
{
    // Vector comparison also compares lengths, so the 112 pins the size of FormatInfo. Bytes not
    // written below stay 0 and must be 0 in the block too, which catches a block that was not
    // cleared before filling.
    std::vector<unsigned char> bytes(112, 0);
    bytes[0] = 0x2F;  // caps1
    bytes[2] = 0x2F;  // caps2
    // The counts include the terminator: 3 letters plus a null fill bytes 28 to 31, and 13 letters
    // plus a null fill bytes 32 to 45.
    std::memcpy(&bytes[28], "PCX", 4);
    std::memcpy(&bytes[32], "PC Paintbrush", 14);
    bytes[80] = 1;
    return bytes;
}

// Copies the contents out under a lock that is given back before returning, so the caller can
// still compare the bytes after freeing the block. A null lock fails the test and gives an empty
// vector, which matches no expected block.
std::vector<unsigned char> BlockBytes(HGLOBAL block)
{
    const unsigned char *data = (const unsigned char *)GlobalLock(block);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_NE(data, nullptr);
    if (!data)
        return {};
    std::vector<unsigned char> bytes(data, data + sizeof(FormatInfo));
    GlobalUnlock(block);
    return bytes;
}

TEST(FormatInfo, EveryByteOfTheBlock)
{
    EXPECT_EQ(qfDLLGetFileFmtNum(), 1);
    ReportRecorder recorder;
    HGLOBAL block = qfPcxGetFormatInfo();
    ASSERT_NE(block, (HGLOBAL)0);
    // At least, not exactly: GlobalAlloc may round a request up, which is why BlockBytes copies
    // sizeof(FormatInfo) bytes and not GlobalSize.
    EXPECT_GE(GlobalSize(block), sizeof(FormatInfo));
    EXPECT_EQ(BlockBytes(block), ExpectedFormatInfo());
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(block), (HGLOBAL)0);
    EXPECT_EQ(recorder.contexts(), "");
}

TEST(FormatInfo, EachCallGivesANewIdenticalBlock)
{
#ifndef _WIN32
    NothingLeftBehind nothingLeft;
#endif
    HGLOBAL first = qfPcxGetFormatInfo();
    HGLOBAL second = qfPcxGetFormatInfo();
    ASSERT_NE(first, (HGLOBAL)0);
    ASSERT_NE(second, (HGLOBAL)0);
    // Both blocks are alive at this point, so equal handles would mean that two callers share one
    // block and the second free would hit a freed handle.
    EXPECT_NE(first, second);
    EXPECT_EQ(BlockBytes(first), BlockBytes(second));
    // The blocks are handed over unlocked: freeing them leaves no lock behind.
    GlobalFree(first);
    GlobalFree(second);
}

#ifndef _WIN32
TEST(FormatInfo, AllocationOrLockFailureReportsAndLeavesNothing)
{
    // Both failures must end in the same report, 820/4/1 with message 7115. In the lock round the
    // allocation has already succeeded, so the export has to free that block itself before it
    // returns 0.
    for (PlatformCall call : {PlatformCallAlloc, PlatformCallLock}) {
        SCOPED_TRACE(call == PlatformCallAlloc ? "allocation" : "lock");
        ReportRecorder recorder;
        NothingLeftBehind nothingLeft;
        // Locals are destroyed in reverse order of declaration: faults goes first, then
        // nothingLeft, then recorder.
        FaultScope faults;
        PlatformFailNth(call, 1);
        EXPECT_EQ(qfPcxGetFormatInfo(), (HGLOBAL)0);
        // ASSERT stops the test here when nothing was recorded; the lines below index reports[0]
        // and would otherwise read past an empty list.
        ASSERT_EQ(recorder.contexts(), "820/4/1");
        EXPECT_EQ(recorder.reports[0].messageId, 7115);
        // \351 is the octal escape for byte 0xE9, the e acute of Windows-1252. An octal escape
        // ends after three digits, so letters that follow it are not swallowed as they could be
        // after a hex escape.
        EXPECT_EQ(recorder.reports[0].text, "M\351moire globale insuffisante.");
    }
}
#endif

// ---- stubs --------------------------------------------------------------------------------

TEST(Stubs, GiveTheirConstantWhateverTheArguments)
{
    // Seven values per row serve the stub with the most parameters; the others take the leading
    // ones. The last row holds the extremes: all bits set, the sign bit alone and the largest
    // positive signed value. A stub that used an argument as a pointer or a count would show it
    // here.
    const DWORD argumentSets[][7] = {
        {0, 0, 0, 0, 0, 0, 0},
        {1, 2, 3, 4, 5, 6, 7},
        {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0xDEADBEEF, 1, 0, 0xFFFFFFFF},
    };
    for (const DWORD *a : argumentSets) {
        EXPECT_EQ(qfPcxShowDlgOpenOption(a[0], a[1], a[2], a[3], a[4]), 0);
        EXPECT_EQ(qfPcxFileReadVector(a[0], a[1], a[2], a[3], a[4], a[5], a[6]), 0);
        EXPECT_EQ(qfPcxGetOffsetTable(a[0], a[1]), 0);
        // The one stub with another constant: -1 where the others give 0.
        EXPECT_EQ(qfPcxGetPreviewImage(a[0], a[1]), -1);
#ifndef _WIN32
        EXPECT_EQ(qfPcxFileWriteVector(a[0], a[1], a[2], a[3], a[4]), 0);
#endif
    }
}

#ifndef _WIN32
TEST(Stubs, OpenOptionAndWriteVectorAreOneRoutine)
{
    // The addresses are compared because results could not settle it: both names return 0 for the
    // argument sets above, whether they are one routine or two.
    volatile void *openOption = (void *)&qfPcxShowDlgOpenOption;
    volatile void *writeVector = (void *)&qfPcxFileWriteVector;
    EXPECT_EQ(openOption, writeVector);
}
#else
// The module file as the host loads it: every export at its ordinal, found by the
// same name, and ordinals 18 and 20 one routine.
TEST(Stubs, ModuleFileExportsAtTheirOrdinals)
{
    // A bare file name leaves the place to the loader's search order, so the failure message says
    // where the file is expected.
    HMODULE module = LoadLibraryA("Q32PCX.FIO");
    ASSERT_NE(module, (HMODULE)0) << "Q32PCX.FIO beside the test program";
    const struct {
        int ordinal;
        const char *name;
    } exports[] = {
        {2, "qfDLLGetFileFmtNum"},      {3, "DlgProcPcxInfo"},
        {11, "qfPcxGetFormatInfo"},     {12, "qfPcxGetFileData"},
        {14, "qfPcxShowDlgFileData"},   {16, "qfPcxFileRead"},
        {17, "qfPcxFileWrite"},         {18, "qfPcxShowDlgOpenOption"},
        {19, "qfPcxFileReadVector"},    {20, "qfPcxFileWriteVector"},
        {21, "qfPcxGetOffsetTable"},    {22, "qfPcxGetPreviewImage"},
    };
    for (const auto &entry : exports) {
        // MAKEINTRESOURCEA puts the number into the low word of the pointer, which makes
        // GetProcAddress search by ordinal instead of by name.
        FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(entry.ordinal));
        // Needed before the comparison below: if ordinal and name were both missing, the two nulls
        // would compare equal.
        EXPECT_NE(byOrdinal, nullptr) << entry.ordinal;
        EXPECT_EQ(byOrdinal, GetProcAddress(module, entry.name)) << entry.name;
    }
    // The gaps of the table between 1 and 22, and 23 just past its end. A new export has to move
    // its ordinal from this list to the table above.
    for (int empty : {1, 4, 5, 6, 7, 8, 9, 10, 13, 15, 23})
        EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(empty)), nullptr) << empty;
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(18)),
              GetProcAddress(module, MAKEINTRESOURCEA(20)));

    using Stub5 = decltype(&qfPcxShowDlgOpenOption);  // the routine both names export
    // FARPROC says nothing about parameters, so the cast supplies the five-argument signature
    // before the call.
    Stub5 writeVector = (Stub5)(void *)GetProcAddress(module, "qfPcxFileWriteVector");
    ASSERT_NE(writeVector, nullptr);
    EXPECT_EQ(writeVector(9, 8, 7, 6, 5), 0);
    FreeLibrary(module);
}
#endif

// ---- the attach handler ----------------------------------------------------------------------

struct GlobalsSnapshot {
    // Holds the state that attaching sets. The texts are std::string copies, so a text overwritten
    // in place is noticed; a kept pointer would compare equal to itself.
    HINSTANCE instance;
    std::string noString, globalMemory, localMemory, shortText;
    INT width, height;
    LPVOID line;

    static GlobalsSnapshot Take()
    {
        // The values are matched to the members by position, so this order must follow the
        // declarations above. Two swapped texts would still compile.
        return {moduleInstance, textNoString,  textGlobalMemory, textLocalMemory,
                shortName,      screenWidth,   screenHeight,     readLineArray[0]};
    }
    // The defaulted comparison goes member by member, so a field added to the struct is compared
    // without further work.
    bool operator==(const GlobalsSnapshot &) const = default;
};

TEST(Attach, OtherReasonsReturnOneAndChangeNothing)
{
    const GlobalsSnapshot before = GlobalsSnapshot::Take();
    // Shows that the snapshot holds the values of a real attach. With empty globals, the
    // comparisons below would pass without proving anything.
    ASSERT_EQ(before.shortText, "PCX");
    ASSERT_EQ(before.globalMemory, "M\351moire globale insuffisante.");
#ifndef _WIN32
    // Were the handler to run again, it would record this screen and these texts.
    PlatformSetScreenSize(before.width + 100, before.height + 50);
#endif
    // An invented handle, passed but not used as a module. A handler that stored it would change
    // moduleInstance and so the snapshot.
    HINSTANCE other = (HINSTANCE)(UINT_PTR)0x4000;
    for (DWORD reason : {(DWORD)DLL_THREAD_ATTACH, (DWORD)DLL_THREAD_DETACH,
                         (DWORD)DLL_PROCESS_DETACH}) {
        EXPECT_EQ(ModuleAttach(other, reason), TRUE) << reason;
        EXPECT_TRUE(GlobalsSnapshot::Take() == before) << reason;
    }
#ifndef _WIN32
    // Puts the recorded size back, since the screen size outlives this test and later ones may
    // depend on it.
    PlatformSetScreenSize(before.width, before.height);
#endif
}

// ---- ReportError ------------------------------------------------------------------------------

// The message table as the user reads it, Windows-1252.
const struct {
    // The ids run from 7115 without a gap, so a text can also be found as messages[id - 7115];
    // 7121, for instance, is entry 6. Insert new texts in id order.
    INT id;
    const char *text;
} messages[] = {
    {7115, "M\351moire globale insuffisante."},
    {7116, "M\351moire locale insuffisante."},
    {7117, "Impossible de charger la cha\356ne."},
    {7118, "Impossible de cr\351er la bo\356te de dialogue."},
    {7119, "Param\350tre invalide."},
    {7120, "Format de fichier inconnu."},
    {7121, "Erreur de lecture de fichier."},
    {7122, "Erreur d'\351criture de fichier."},
    {7123, "Format de fichier inconnu ou fichier avec des caract\351ristiques non support\351es."},
    {7124, "La table pour les dialogue d'entr\351e multiples est pleine."},
    {7125, "Impossible de cr\351er la palette de couleurs."},
    {7126, "Type de donn\351es inconnu ou fichier avec des caract\351ristiques non support\351es."},
};

TEST(ReportError, EveryMessageReachesTheSinkWhole)
{
    for (const auto &message : messages) {
        // A new recorder for each message keeps the count at one report per round.
        ReportRecorder recorder;
        ReportError(moduleInstance, 823, 4, 7, message.id);
        ASSERT_EQ(recorder.reports.size(), 1u) << message.id;
        const HostReport &report = recorder.reports[0];
        EXPECT_EQ(report.context(), "823/4/7") << message.id;
        EXPECT_EQ(report.messageId, message.id);
        EXPECT_EQ(report.text, message.text) << message.id;
    }
    // Entry 8 is message 7123, the longest text of the table. Its 78 bytes make the comparison
    // above a test against cutting long texts short.
    EXPECT_EQ(std::strlen(messages[8].text), 78u);
}

TEST(ReportError, UnknownMessageBecomesTheMissingTextReport)
{
    // 7114 and 7127 are the neighbours of the table's first and last id.
    for (INT id : {0, 7114, 7127, 9999, -1}) {
        ReportRecorder recorder;
        ReportError(moduleInstance, 821, 1, 4, id);
        ASSERT_EQ(recorder.reports.size(), 1u) << id;
        // The caller's 821/1/4 is replaced, not followed, by the place of the failed load: one
        // report in all, with 7117 as its message.
        EXPECT_EQ(recorder.reports[0].context(), "820/5/1") << id;
        EXPECT_EQ(recorder.reports[0].messageId, 7117) << id;
        EXPECT_EQ(recorder.reports[0].text, "Impossible de charger la cha\356ne.") << id;
    }
}

TEST(ReportError, ReportFailureUsesTheSiteTable)
{
    ReportRecorder recorder;
    ReportFailure(errFormatInfoAlloc);
    ReportFailure(errNoString);
    // contexts() joins the reports in order with a space. 820/4/1 is the place that a failed
    // qfPcxGetFormatInfo reports, and 820/5/1 the one used for a missing text.
    EXPECT_EQ(recorder.contexts(), "820/4/1 820/5/1");
    EXPECT_EQ(recorder.reports[1].text, "Impossible de charger la cha\356ne.");
}

#ifndef _WIN32
TEST(ReportError, OutOfMemoryTextsNeedNoResource)
{
    for (INT id : {7115, 7116}) {
        ReportRecorder recorder;
        FaultScope faults;
        // The first string load is set to fail, yet the count below must be 0: these two texts
        // come from memory, as loading one could itself fail when memory is short.
        PlatformFailNth(PlatformCallString, 1);
        ReportError(moduleInstance, 822, 2, 3, id);
        EXPECT_EQ(PlatformCallsMade(PlatformCallString), 0) << id;
        ASSERT_EQ(recorder.reports.size(), 1u) << id;
        EXPECT_EQ(recorder.reports[0].context(), "822/2/3") << id;
        EXPECT_EQ(recorder.reports[0].messageId, id);
        EXPECT_EQ(recorder.reports[0].text, messages[id - 7115].text);
    }
}

TEST(ReportError, TextThatFailsToLoadBecomesTheMissingTextReport)
{
    ReportRecorder recorder;
    FaultScope faults;
    PlatformFailNth(PlatformCallString, 1);
    // 7121 is in the table and would normally be reported under 822/6/2, so the changed report
    // comes from the failed load alone.
    ReportError(moduleInstance, 822, 6, 2, 7121);
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].context(), "820/5/1");
    EXPECT_EQ(recorder.reports[0].messageId, 7117);
    EXPECT_EQ(recorder.reports[0].text, "Impossible de charger la cha\356ne.");
}
#endif

}  // namespace
