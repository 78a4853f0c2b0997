// The "Propriétés" dialog as the user sees it: every control's text, the arrangement of
// the "&Préc." / "&Suiv." buttons, the results of each way out, nesting up to the table's
// limit. Natively through the platform layer's dialog engine (plus the failure paths);
// the windows lane builds this same file into tests/dialog-win against the real module.
#if !defined(_WIN32) || defined(Q32_DIALOG_WIN)
#include <climits>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "module/filedata.h"
#include "resources/ids.h"
#include "support/reports.h"
#include "unit/dialog_harness.h"
#include "unit/dialog_template_table.h"
#ifndef _WIN32
#include "dialog/dialog.h"
#include "support/platform_state.h"
#endif

namespace {

// The fields the dialog reads.
struct ShownFile {
    // The defaults are the worked example: a name long enough to be shortened, and 640 x 480 at 8
    // bits, which makes 307200 bytes or 300 Ko.
    const char *fileName = "C:\\IMAGES\\PHOTOS\\1999\\VACANCES\\PLAGE.PCX";
    DWORD fileSize = 100000;
    INT readable = 1;
    INT bitsPerPixel = 8;
    INT width = 640;
    INT height = 480;
    // In ten-thousandths of a pixel per inch: 3000000 is shown as 300.
    INT xResolution = 3000000;
    SHORT pcxType = Indexed256;
};

// Owns the global block that stands in for the host's file data. The handle is freed with the
// object, so the object has to outlive the dialog that is given the handle.
class FileDataBlock {
public:
    explicit FileDataBlock(const ShownFile &file) : handle_(GlobalAlloc(GHND, sizeof(FileData)))
    {
        FileData *data = Lock();
        // The block is zero-filled: a name of 260 characters is left without a NUL on purpose.
        std::memcpy(data->fileName, file.fileName, strnlen(file.fileName, sizeof data->fileName));
        data->fileSize = file.fileSize;
        data->readable = file.readable;
        data->bitsPerPixel = file.bitsPerPixel;
        data->width = file.width;
        data->height = file.height;
        data->xResolution = file.xResolution;
        // Both axes get the same value, so controls 123 and 124 are not a way to tell which axis
        // was read.
        data->yResolution = file.xResolution;
        // An Rgb8 file is announced to the host as Indexed16 while layout.pcxType keeps Rgb8. The
        // two fields differ just for this type, which lets the label test prove which one the
        // dialog reads.
        data->dataType = file.pcxType == Rgb8 ? (INT)Indexed16 : (INT)file.pcxType;
        data->layout.pcxType = file.pcxType;
        GlobalUnlock(handle_);
    }
    ~FileDataBlock() { GlobalFree(handle_); }
    // Each Lock needs its Unlock before the block is handed to the dialog; the constructor already
    // balances its own.
    FileData *Lock() { return (FileData *)GlobalLock(handle_); }
    void Unlock() { GlobalUnlock(handle_); }
    HGLOBAL handle() const { return handle_; }

private:
    HGLOBAL handle_;
};

// The controls whose text depends on the file, as opposed to the fixed labels, which have id -1 in
// the template table.
const int textControls[] = {121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131};

struct ButtonState {
    bool visible, enabled;
    RECT rect;
};

// What the script saw of the open dialog.
struct Seen {
    // If the script never ran, both maps are empty and operator[] yields an empty text or a
    // hidden, disabled button with a zero rectangle. Tests therefore check scriptRan or a text
    // that cannot be empty.
    std::map<int, std::string> texts;
    std::map<int, ButtonState> buttons;  // 201, 202, 1
};

// Has to be called from inside a script: the windows are gone once ShowScripted returns. The copy
// it makes can be compared afterwards.
Seen ReadDialog(HWND dialog)
{
    Seen seen;
    for (int id : textControls) {
        // Starts empty, so a control whose text cannot be read counts as blank. 300 bytes leave
        // room for more than a whole 260-character name.
        char text[300] = "";
        GetDlgItemTextA(dialog, id, text, sizeof text);
        seen.texts[id] = text;
    }
    for (int id : {IDC_PREVIOUS, IDC_NEXT, IDOK}) {
        HWND button = GetDlgItem(dialog, id);
        // Visible and enabled are read separately because a hidden button can still be enabled.
        // Comparing with 0 turns a BOOL, where every nonzero value means true, into a plain bool.
        seen.buttons[id] = {IsWindowVisible(button) != 0, IsWindowEnabled(button) != 0,
                            HostControlRect(dialog, button)};
    }
    return seen;
}

enum class Way { Ok, Escape, CloseBox, Previous, Next };

// Escape and the close box go through their own harness calls instead of the OK button, so that
// their separate routes to the same result are exercised.
void Leave(HWND dialog, Way way)
{
    switch (way) {
    case Way::Ok: PressButton(dialog, IDOK); break;
    case Way::Escape: PressEscape(dialog); break;
    case Way::CloseBox: PressCloseBox(dialog); break;
    case Way::Previous: PressButton(dialog, IDC_PREVIOUS); break;
    case Way::Next: PressButton(dialog, IDC_NEXT); break;
    }
}

// Shows the file, reads the dialog and leaves it with OK.
Seen Show(const ShownFile &file, BOOL enablePrevious = 0, BOOL enableNext = 1,
          DialogRun *runOut = nullptr)
{
    FileDataBlock block(file);
    Seen seen;
    // Capturing by reference is sound because ShowScripted is modal: the script has finished
    // before it returns, and block and seen are still alive.
    DialogRun run = ShowScripted(block.handle(), enablePrevious, enableNext, [&](HWND dialog) {
        seen = ReadDialog(dialog);
        PressButton(dialog, IDOK);
    });
    // EXPECT and not ASSERT: an ASSERT returns without a value, which does not compile in a
    // function that returns Seen.
    EXPECT_TRUE(run.scriptRan);
    EXPECT_EQ(run.result, 1);
    if (runOut)
        *runOut = run;
    return seen;
}

bool SameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

TEST(PropertiesDialog, WorkedExampleShowsEveryAttribute)
{
    // With every key absent the texts follow the defaults, a comma and inches, whatever the user
    // of the test machine has set.
    IntlSettings settings;
#ifndef _WIN32
    NothingLeftBehind nothingLeft;
#endif
    Seen seen = Show(ShownFile{});
    // The two sizes come from different fields: 125 is computed from width, height and depth, 130
    // is the stored fileSize. 100000 stays in Octets because the change to Ko comes above 101376.
    const std::map<int, std::string> expected = {
        {121, "Index\xe9 256 couleurs (8 bits)"},
        {122, "640 Pixels"},
        {123, "480 Pixels"},
        {124, "300 Pixels/Pouce"},
        {125, "300 Ko"},
        {126, "c:\\...\\1999\\vacances\\plage.pcx"},
        {127, "PC Paintbrush"},
        {128, "Compression RLE"},
        {129, "Sans"},
        {130, "100,000 Octets"},
        {131, "Oui"},
    };
    EXPECT_EQ(seen.texts, expected);
    // Show passes 0 and 1 by default. With one neighbour present, the button without a neighbour
    // is greyed but not hidden.
    EXPECT_FALSE(seen.buttons[IDC_PREVIOUS].enabled);
    EXPECT_TRUE(seen.buttons[IDC_NEXT].enabled);
    EXPECT_TRUE(seen.buttons[IDC_PREVIOUS].visible);
    EXPECT_TRUE(seen.buttons[IDC_NEXT].visible);
    EXPECT_TRUE(seen.buttons[IDOK].visible);
}

// Every control of the open dialog: class, label text, where it stands, shown and enabled.
// The value controls carry the file's texts; with neither neighbour OK takes "&Suiv."'s
// place and the two are hidden.
TEST(PropertiesDialog, EveryControlStandsWhereTheTemplatePutsIt)
{
    IntlSettings settings;
    for (BOOL neighbours : {TRUE, FALSE}) {
        SCOPED_TRACE(neighbours ? "with neighbours" : "without neighbours");
        FileDataBlock block(ShownFile{});
        // A failed ASSERT inside the script leaves only the lambda, not the test. The count shows
        // whether the loop ran to its end, and also catches a script that never ran.
        int checked = 0;
        ShowScripted(block.handle(), neighbours, neighbours, [&](HWND dialog) {
            for (int i = 0; i < dialog104::controlCount; ++i) {
                const ControlTemplate &want = dialog104::expectedControls[i];
                SCOPED_TRACE("control " + std::to_string(i + 1) + " \"" + want.text + "\"");
                HWND control = HostControlAt(dialog, i);
                ASSERT_NE(control, (HWND)0);
                EXPECT_EQ(HostControlClass(control), want.className);
                // Only the fixed labels have a text known from the template; the other controls
                // are tested for class, place and state.
                if (want.id == -1) {
                    EXPECT_EQ(HostWindowText(control), want.text);
                }
                bool hidden = !neighbours && (want.id == IDC_PREVIOUS || want.id == IDC_NEXT);
                EXPECT_EQ(IsWindowVisible(control) != 0, !hidden);
                EXPECT_TRUE(IsWindowEnabled(control));
                // 76 is the horizontal place of "&Suiv." in dialog units. Only OK moves, and only
                // when both neighbours are missing.
                int x = !neighbours && want.id == IDOK ? 76 : want.x;
                // The template's units are converted with the open dialog, so that both rectangles
                // are in its client pixels before they are compared.
                RECT expected = UnitsToPixels(dialog, x, want.y, want.cx, want.cy);
                EXPECT_TRUE(SameRect(HostControlRect(dialog, control), expected))
                    << Describe(HostControlRect(dialog, control)) << " instead of " << Describe(expected);
                ++checked;
            }
            // One index past the last control has to find nothing, which proves that the dialog
            // has no control beyond those in the table.
            EXPECT_EQ(HostControlAt(dialog, dialog104::controlCount), (HWND)0);
            PressButton(dialog, IDOK);
        });
        EXPECT_EQ(checked, dialog104::controlCount);
    }
}

TEST(PropertiesDialog, MetricSettingShowsPixelsPerCentimetre)
{
    IntlSettings settings;
    settings.Set("iMeasure", "0");
    // 300 per inch divided by 2.54 is 118.1, shown as 118. The second call sees the new setting
    // without a restart because it is read for each display.
    EXPECT_EQ(Show(ShownFile{}).texts[124], "118 Pixels/Cm");
    settings.Set("iMeasure", "2");
    EXPECT_EQ(Show(ShownFile{}).texts[124], "300 Pixels/Pouce");
}

TEST(PropertiesDialog, SeparatorSettingGroupsTheSizes)
{
    IntlSettings settings;
    settings.Set("sThousand", ".");
    ShownFile file;
    file.fileSize = 1234;
    EXPECT_EQ(Show(file).texts[130], "1.234 Octets");
}

TEST(PropertiesDialog, ButtonArrangementFollowsTheFlags)
{
    struct Case {
        BOOL enablePrevious, enableNext;
        bool previousVisible, previousEnabled, nextVisible, nextEnabled;
        // OK stands at 131 beside a shown "&Suiv." and at 76 in its place when both neighbours are
        // missing.
        int okX;  // dialog units
    };
    const Case cases[] = {
        {0, 0, false, true, false, true, 76},  // hidden ones keep their enabled state
        {1, 0, true, true, true, false, 131},
        {0, 1, true, false, true, true, 131},
        {1, 1, true, true, true, true, 131},
        {7, 0, true, true, true, false, 131},  // any value but 0 enables
    };
    IntlSettings settings;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.enablePrevious) + "/" + std::to_string(c.enableNext));
        // Filled in by the script, since converting dialog units needs the open dialog; the
        // comparison waits until the run is over.
        RECT okExpected{}, nextExpected{};
        Seen seen;
        FileDataBlock block(ShownFile{});
        DialogRun run = ShowScripted(block.handle(), c.enablePrevious, c.enableNext,
                                     [&](HWND dialog) {
                                         okExpected = UnitsToPixels(dialog, c.okX, 162, 50, 14);
                                         nextExpected = UnitsToPixels(dialog, 76, 162, 50, 14);
                                         seen = ReadDialog(dialog);
                                         PressButton(dialog, IDOK);
                                     });
        // Without a run, seen and both expected rectangles would be zero and the rectangle checks
        // would pass on nothing.
        ASSERT_TRUE(run.scriptRan);
        EXPECT_EQ(run.result, 1);
        const ButtonState &previous = seen.buttons[IDC_PREVIOUS];
        const ButtonState &next = seen.buttons[IDC_NEXT];
        const ButtonState &ok = seen.buttons[IDOK];
        EXPECT_EQ(previous.visible, c.previousVisible);
        EXPECT_EQ(next.visible, c.nextVisible);
        EXPECT_TRUE(ok.visible);
        EXPECT_TRUE(ok.enabled);
        // The enabled state is compared here for shown buttons;
        // EveryControlStandsWhereTheTemplatePutsIt covers it for the hidden ones.
        if (c.previousVisible) {
            EXPECT_EQ(previous.enabled, c.previousEnabled);
            EXPECT_EQ(next.enabled, c.nextEnabled);
        }
        EXPECT_TRUE(SameRect(next.rect, nextExpected)) << Describe(next.rect);
        EXPECT_TRUE(SameRect(ok.rect, okExpected)) << Describe(ok.rect);
        // OK then lies exactly over "&Suiv.", which keeps its own place and therefore has to be
        // hidden.
        if (!c.enablePrevious && !c.enableNext) {
            EXPECT_TRUE(SameRect(ok.rect, next.rect)) << Describe(ok.rect);
        }
    }
}

TEST(PropertiesDialog, EachWayOutGivesItsResult)
{
    struct Case {
        Way way;
        const char *name;
        INT_PTR result;
    };
    // The literal is split after \xe9 because a hex escape takes every hex digit that follows, and
    // the c of "c." is one.
    const Case cases[] = {
        {Way::Ok, "OK", 1},           {Way::Escape, "Escape", 1},
        {Way::CloseBox, "close box", 1}, {Way::Previous, "&Pr\xe9" "c.", 2},
        {Way::Next, "&Suiv.", 3},
    };
    IntlSettings settings;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
#ifndef _WIN32
        // Declared before block, so it is destroyed after block has freed its handle. In the other
        // order the test's own block would still be allocated at that moment.
        NothingLeftBehind nothingLeft;  // the parameter block is released whatever the way
#endif
        FileDataBlock block(ShownFile{});
        // Both flags are set so that "&Préc." and "&Suiv." are enabled and can be pressed in their
        // turn.
        DialogRun run =
            ShowScripted(block.handle(), 1, 1, [&](HWND dialog) { Leave(dialog, c.way); });
        EXPECT_TRUE(run.scriptRan);
        // The result alone would not show that the press closed the dialog; this tells it apart
        // from an end forced by the harness.
        EXPECT_TRUE(run.endedByScript);
        EXPECT_EQ(run.result, c.result);
    }
}

// Whatever else ends the modal call comes back as it is.
TEST(PropertiesDialog, OtherResultsPassThrough)
{
    IntlSettings settings;
    FileDataBlock block(ShownFile{});
    // 42 is none of the results of the buttons, so it can reach the caller only by being passed on
    // unchanged.
    DialogRun run = ShowScripted(block.handle(), 1, 1, [](HWND dialog) { EndDialog(dialog, 42); });
    EXPECT_TRUE(run.endedByScript);
    EXPECT_EQ(run.result, 42);
}

TEST(PropertiesDialog, LabelFollowsTheFilesOwnType)
{
    struct Case {
        SHORT pcxType;
        const char *label;
    };
    // Types without a string give an empty label, not a failure: Show still expects the dialog to
    // open and to return 1.
    const Case cases[] = {
        {TrueColor24, "RVB Couleurs r\xe9" "elles (24 bits)"},
        {Indexed256, "Index\xe9 256 couleurs (8 bits)"},
        {Indexed16, "Index\xe9 16 couleurs (4 bits)"},
        {Gray256, "Niveaux de gris (8 bits)"},
        {BlackWhite, "Noir et blanc (1 bit)"},
        {Rgb8, "RVB 8 couleurs (3 bits)"},  // the host gets Indexed16, the label says 8 colours
        {HiColor16, "RVB HiColor (16 bits)"},  // no file's type, but its string fits
        {0, ""},
        {3, ""},
        {-1, ""},
    };
    IntlSettings settings;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pcxType);
        ShownFile file;
        file.pcxType = c.pcxType;
        EXPECT_EQ(Show(file).texts[121], c.label);
    }
}

TEST(PropertiesDialog, SizesInBytesAndKilobytes)
{
    struct Case {
        const char *what;
        // The image size is width x height x whole bytes per pixel: 640 x 480 x 3 = 921600 bytes,
        // or 900 Ko. One bit per pixel still counts as a byte, which gives 307200 bytes.
        INT bitsPerPixel, width, height;
        DWORD fileSize;
        const char *imageSize, *fileSizeText;
    };
    // The large cases need 64 bits: 30000 x 30000 x 3 = 2700000000, and divided by 1024 that is
    // 2636718.75, rounded to 2,636,719. Past 2^63 the product stops at the limit of its sign.
    // Negative sizes stay in Octets without separators, since they never exceed the threshold for
    // Ko.
    const Case cases[] = {
        {"24-bit", 24, 640, 480, 100000, "900 Ko", "100,000 Octets"},
        {"1-bit counts a byte per pixel", 1, 640, 480, 0, "300 Ko", "0 Octets"},
        {"threshold", 8, 101376, 1, 101376, "101,376 Octets", "101,376 Octets"},
        {"just above", 8, 101377, 1, 101377, "99 Ko", "99 Ko"},
        // Beyond the signed 32-bit range: the true sizes, not wrapped ones.
        {"2 GiB file", 8, 1, 1, 0x80000000u, "1 Octets", "2,097,152 Ko"},
        {"largest file", 8, 1, 1, 0xFFFFFFFFu, "1 Octets", "4,194,304 Ko"},
        {"image product beyond 2^31", 24, 30000, 30000, 1, "2,636,719 Ko", "1 Octets"},
        {"image product beyond 2^32", 24, 65535, 65535, 1, "12,582,528 Ko", "1 Octets"},
        // A host's block beyond any image: the largest value of the product's sign.
        {"product beyond 2^63", 24, INT_MAX, INT_MAX, 1, "9,007,199,254,740,992 Ko", "1 Octets"},
        {"negative product beyond 2^63", 24, INT_MAX, -INT_MAX, 1, "-9223372036854775808 Octets",
         "1 Octets"},
        {"negative product", 8, -3, 5, 1, "-15 Octets", "1 Octets"},
    };
    IntlSettings settings;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ShownFile file;
        file.bitsPerPixel = c.bitsPerPixel;
        file.width = c.width;
        file.height = c.height;
        // A DWORD, so 0x80000000 has to stay positive on its way to the text: 2^31 / 1024 =
        // 2,097,152 Ko.
        file.fileSize = c.fileSize;
        Seen seen = Show(file);
        EXPECT_EQ(seen.texts[125], c.imageSize);
        EXPECT_EQ(seen.texts[130], c.fileSizeText);
    }
}

TEST(PropertiesDialog, UnreadableFileShowsNon)
{
    IntlSettings settings;
    ShownFile file;
    file.readable = 0;
    EXPECT_EQ(Show(file).texts[131], "Non");
}

TEST(PropertiesDialog, FileNameIsLowerCasedAndShortened)
{
    IntlSettings settings;
    ShownFile file;
    // Twenty characters are short enough to be shown whole, so lower-casing is the only change
    // here.
    file.fileName = "D:\\SCANS\\FACTURE.PCX";
    EXPECT_EQ(Show(file).texts[126], "d:\\scans\\facture.pcx");
}

// A host block whose fileName has no terminator in its 260 bytes: only the field is shown,
// nothing of the bytes after it.
TEST(PropertiesDialog, FileNameWithoutTerminatorStaysInsideTheField)
{
    IntlSettings settings;
    FileDataBlock block(ShownFile{});
    FileData *data = block.Lock();
    std::string name = "C:\\";
    // Starting from 3 characters, 32 directories of 8 make 259. The single X appended below then
    // fills the 260th byte and leaves no room for a NUL.
    while (name.size() + 8 < sizeof data->fileName)
        name += "ABCDEFG\\";
    name += std::string(sizeof data->fileName - name.size(), 'X');
    ASSERT_EQ(name.size(), sizeof data->fileName);
    std::memcpy(data->fileName, name.data(), name.size());
    // The Z bytes would turn up in the text if the name were read on past its field.
    std::memset(data->unused264, 'Z', sizeof data->unused264);
    // Released before the dialog opens, so that the dialog takes its own lock on the block.
    block.Unlock();

    std::string shown;
    DialogRun run = ShowScripted(block.handle(), 1, 1, [&](HWND dialog) {
        shown = ReadDialog(dialog).texts[126];
        PressButton(dialog, IDOK);
    });
    EXPECT_EQ(run.result, 1);
    // The limit is 30 characters: the two directories kept make 24, and a third would make 32.
    EXPECT_EQ(shown, "c:\\...\\abcdefg\\abcdefg\\x");
}

// Each level opens the next from inside its own modal loop; the 21st finds the table full.
struct NestingState {
    HGLOBAL fileData;
    int deepest = 0;
    // No way out gives -5, so a value that was never set cannot be mistaken for the 0 of a refused
    // dialog.
    INT_PTR lastResult = -5;
    int okResults = 0;
};

// Runs inside the dialog of level depth. Levels 1 to 19 each open the next one and wait in its
// modal loop; level 20 tries one more. The dialogs then close from the innermost outwards, each
// pressing its own OK.
void OpenNested(NestingState &state, int depth, HWND dialog)
{
    state.deepest = depth;
    if (depth < 20) {
        // depth is copied while state is shared, so each level keeps its own number and all levels
        // write to the same counters.
        DialogRun run = ShowScripted(state.fileData, 1, 1, [&state, depth](HWND inner) {
            OpenNested(state, depth + 1, inner);
        });
        if (run.result == 1)
            ++state.okResults;
    } else {
        // The empty script presses nothing, which is enough because this dialog is refused before
        // it opens.
        state.lastResult = ShowScripted(state.fileData, 1, 1, [](HWND) {}).result;
    }
    // Reached only when the inner call has returned, so the press goes to a dialog that is on top
    // again.
    PressButton(dialog, IDOK);
}

TEST(PropertiesDialog, TwentyNestedDialogsAndNoMore)
{
    IntlSettings settings;
#ifndef _WIN32
    NothingLeftBehind nothingLeft;
#endif
    ReportRecorder recorder;
    FileDataBlock block(ShownFile{});
    NestingState state{block.handle()};
    DialogRun outer =
        ShowScripted(block.handle(), 1, 1, [&](HWND dialog) { OpenNested(state, 1, dialog); });
    EXPECT_EQ(outer.result, 1);
    EXPECT_EQ(state.deepest, 20);
    // Levels 2 to 20 are counted by the level that opened them; the outermost dialog is checked
    // through outer.result.
    EXPECT_EQ(state.okResults, 19);
    EXPECT_EQ(state.lastResult, 0);
    // The last number separates a full table, 2, from a parameter block that could not be
    // allocated or locked, 1 in the failure tests. It has to be an ASSERT because reports[0] is
    // read next.
    ASSERT_EQ(recorder.contexts(), "820/6/2");
    EXPECT_EQ(recorder.reports[0].messageId, 7124);
    EXPECT_EQ(recorder.reports[0].text,
              "La table pour les dialogue d'entr\xe9" "e multiples est pleine.");

    // Every block went back: a new dialog opens.
    recorder.clear();
    EXPECT_EQ(Show(ShownFile{}).texts[131], "Oui");
    EXPECT_EQ(recorder.contexts(), "");
}

#ifndef _WIN32
// ---- failure paths, through the platform layer's fault injection ----------------------

TEST(PropertiesDialogFailures, NoMemoryForTheParameterBlock)
{
    FaultScope faults;
    NothingLeftBehind nothingLeft;
    ReportRecorder recorder;
    FileDataBlock block(ShownFile{});
    // Set after FileDataBlock is built: its own GlobalAlloc would otherwise be the first
    // allocation and take the failure.
    PlatformFailNth(PlatformCallAlloc, 1);
    DialogRun run = ShowScripted(block.handle(), 1, 1, [](HWND) {});
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.scriptRan);
    ASSERT_EQ(recorder.contexts(), "820/6/1");
    EXPECT_EQ(recorder.reports[0].text, "M\xe9moire globale insuffisante.");
}

TEST(PropertiesDialogFailures, ParameterBlockThatCannotBeLocked)
{
    FaultScope faults;
    NothingLeftBehind nothingLeft;
    ReportRecorder recorder;
    FileDataBlock block(ShownFile{});
    // The constructor of FileDataBlock also locks, so the failure is armed after it and falls on
    // the parameter block.
    PlatformFailNth(PlatformCallLock, 1);
    DialogRun run = ShowScripted(block.handle(), 1, 1, [](HWND) {});
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.scriptRan);
    EXPECT_EQ(recorder.contexts(), "820/6/1");
    // A failed lock has to undo the allocation already recorded in the table: no slot may keep the
    // handle.
    for (const DialogParamSlot &slot : DialogParamTable)
        EXPECT_EQ(slot.blockHandle, (HGLOBAL)0);
}

TEST(PropertiesDialogFailures, DialogThatCannotBeCreated)
{
    FaultScope faults;
    NothingLeftBehind nothingLeft;  // the parameter block is released first
    ReportRecorder recorder;
    FileDataBlock block(ShownFile{});
    // Here the parameter block is already in place and creation of the window fails, hence another
    // report, 821/2/2, than for the memory failures.
    PlatformFailNth(PlatformCallDialog, 1);
    DialogRun run = ShowScripted(block.handle(), 1, 1, [](HWND) {});
    EXPECT_EQ(run.result, 0);
    EXPECT_FALSE(run.scriptRan);
    ASSERT_EQ(recorder.contexts(), "821/2/2");
    EXPECT_EQ(recorder.reports[0].messageId, 7118);
    EXPECT_EQ(recorder.reports[0].text, "Impossible de cr\xe9" "er la bo\xee" "te de dialogue.");
}

// A FileData handle that cannot be locked: nothing to show, the buttons still follow the
// flags and the user's choice still counts.
TEST(PropertiesDialogFailures, FileDataThatCannotBeLocked)
{
    FaultScope faults;
    NothingLeftBehind nothingLeft;
    ReportRecorder recorder;
    FileDataBlock block(ShownFile{});
    PlatformFailNth(PlatformCallLock, 2);  // the first lock is the parameter block's
    Seen seen;
    DialogRun run = ShowScripted(block.handle(), 0, 1, [&](HWND dialog) {
        seen = ReadDialog(dialog);
        // Leaving with "&Suiv." instead of OK gives 3, a result that shows the choice got through
        // although no data could be read.
        PressButton(dialog, IDC_NEXT);
    });
    EXPECT_EQ(run.result, 3);
    for (int id : textControls)
        EXPECT_EQ(seen.texts[id], "") << id;
    EXPECT_FALSE(seen.buttons[IDC_PREVIOUS].enabled);
    // Unlike a parameter block that cannot be locked, this failure is silent: the dialog opens
    // with blank controls and nothing is reported.
    EXPECT_EQ(recorder.contexts(), "");
}

TEST(PropertiesDialogFailures, StringThatCannotBeLoadedLeavesItsControlEmpty)
{
    IntlSettings settings;
    FaultScope faults;
    NothingLeftBehind nothingLeft;
    FileDataBlock block(ShownFile{});
    PlatformFailNth(PlatformCallString, 1);  // "PC Paintbrush", the first string loaded
    Seen seen;
    ShowScripted(block.handle(), 1, 1, [&](HWND dialog) {
        seen = ReadDialog(dialog);
        PressButton(dialog, IDOK);
    });
    // The failure stays with its own control: the next string still loads, and the file name,
    // which comes from the data, is complete.
    EXPECT_EQ(seen.texts[127], "");
    EXPECT_EQ(seen.texts[128], "Compression RLE");
    EXPECT_EQ(seen.texts[126], "c:\\...\\1999\\vacances\\plage.pcx");
}

TEST(PropertiesDialogProcedure, RecordsItsWindowAndIgnoresOtherCommands)
{
    FileDataBlock block(ShownFile{});
    DialogParams *seenParams = nullptr;
    // Neither TRUE nor FALSE, so a script that stops before the direct call is noticed at the end.
    INT_PTR unknownHandled = -1;
    DialogRun run = ShowScripted(block.handle(), 1, 9, [&](HWND dialog) {
        // The lookup uses the window handle cut to 16 bits. The checks that follow show that the
        // record found belongs to this very call.
        seenParams = (DialogParams *)FindDialogParams((WORD)dialog, 0);
        ASSERT_NE(seenParams, nullptr);
        EXPECT_EQ(seenParams->dialogWindow, dialog);
        // The value that the native harness passes as the first argument of qfPcxShowDlgFileData.
        EXPECT_EQ(seenParams->hostValue, 0x5151u);
        EXPECT_EQ(seenParams->fileData, block.handle());
        EXPECT_EQ(seenParams->reserved, 0u);
        EXPECT_EQ(seenParams->enablePrevious, 1u);
        // The flag is kept as the host gave it, 9 and not 1, so code that reads it has to test for
        // nonzero.
        EXPECT_EQ(seenParams->enableNext, 9u);
        // The procedure is called directly with a click from a text control. FALSE says that it
        // did not handle the command, and the next line that the dialog is still open.
        unknownHandled = DlgProcPcxInfo(dialog, WM_COMMAND, MAKEWPARAM(121, BN_CLICKED), 0);
        EXPECT_FALSE(PlatformDialogEnded(dialog));
        PressButton(dialog, IDC_PREVIOUS);
    });
    EXPECT_EQ(unknownHandled, FALSE);
    EXPECT_EQ(run.result, 2);
}
#endif

}  // namespace
#endif
