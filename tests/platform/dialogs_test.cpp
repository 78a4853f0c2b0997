// The dialog engine: controls built from the template, WM_INITDIALOG, the
// driver, commands, the cancel of a dialog left open, and nesting.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_resources.h"
#include "tests/support/platform_state.h"

namespace {

using testres::idHidden;
using testres::idName;
using testres::idNext;
using testres::idPrevious;

// What the procedure saw and how it answers; one per test.
struct Script {
    // In order of arrival. Nested dialogs share the script, so their messages land in the same
    // list.
    std::vector<UINT> messages;
    WPARAM initWParam = 0;
    LPARAM initLParam = 0;
    int initControlId = 0;  // the id of the control that wParam named
    bool arrangeButtons = false;  // on WM_INITDIALOG, OK takes the place of "&Suiv."
    // Also the procedure's answer to IDCANCEL: when false, the command is left unhandled and the
    // dialog open.
    bool endOnCancel = true;
    // Runs while the dialog is up. Left empty, it lets the dialog reach its cancel untouched.
    std::function<void(HWND)> drive;
};

// A global, because the dialog procedure and the driver are plain functions. It points at the
// fixture's run from SetUp to TearDown and is null outside that.
Script *script;

// Records each message before acting on it. The result tells which button ended the dialog: 1 for
// OK or Cancel, 2 for idPrevious, 3 for idNext.
INT_PTR CALLBACK TestProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    script->messages.push_back(message);
    if (message == WM_INITDIALOG) {
        script->initWParam = wParam;
        script->initLParam = lParam;
        // Looked up now, while the control exists; its handle means nothing once the dialog has
        // ended.
        script->initControlId = PlatformControlId((HWND)wParam);
        if (script->arrangeButtons) {
            RECT next;
            GetWindowRect(GetDlgItem(dialog, idNext), &next);
            // GetWindowRect gives screen coordinates but MoveWindow places a child in its parent's
            // client area, so both corners are converted. With the client origin at (100, 80),
            // (214, 145) becomes (114, 65), and the size stays 75 x 22.
            POINT topLeft{next.left, next.top}, bottomRight{next.right, next.bottom};
            ScreenToClient(dialog, &topLeft);
            ScreenToClient(dialog, &bottomRight);
            ShowWindow(GetDlgItem(dialog, idPrevious), SW_HIDE);
            ShowWindow(GetDlgItem(dialog, idNext), SW_HIDE);
            MoveWindow(GetDlgItem(dialog, IDOK), topLeft.x, topLeft.y, bottomRight.x - topLeft.x,
                       bottomRight.y - topLeft.y, TRUE);
        }
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    // The low word of wParam is the control's id; the high word carries the notification code.
    switch (LOWORD(wParam)) {
    case IDOK: EndDialog(dialog, 1); return TRUE;
    case IDCANCEL:
        if (script->endOnCancel)
            EndDialog(dialog, 1);
        return script->endOnCancel;
    case idPrevious: EndDialog(dialog, 2); return TRUE;
    case idNext: EndDialog(dialog, 3); return TRUE;
    default: return FALSE;
    }
}

void Drive(HWND dialog, void *)
{
    if (script->drive)
        script->drive(dialog);
}

// Runs the test dialog under the script with the driver installed.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = &run;
        PlatformSetDialogDriver(Drive, nullptr);
    }
    void TearDown() override
    {
        // The driver goes first, since Drive reads script.
        PlatformSetDialogDriver(nullptr, nullptr);
        script = nullptr;
    }
    // Returns once the dialog has ended, with the value given to EndDialog. What a test does to
    // the open dialog has to happen in run.drive, which runs inside this call.
    INT_PTR Show(HWND owner = 0, LPARAM param = 0)
    {
        return DialogBoxParamA(testres::Instance(), MAKEINTRESOURCEA(testres::dialogId), owner,
                               TestProcedure, param);
    }

    // The first member, so it is destroyed last, after TearDown and after run.
    NothingLeftBehind check;
    Script run;
};

std::string Text(HWND window)
{
    // Text longer than 63 characters is cut to leave room for the terminator.
    char out[64];
    int length = GetWindowTextA(window, out, sizeof out);
    return std::string(out, (size_t)length);
}

bool SameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult RectIs(const RECT &got, LONG left, LONG top, LONG right, LONG bottom)
{
    if (SameRect(got, RECT{left, top, right, bottom}))
        return ::testing::AssertionSuccess();
    // Puts the coordinates into the failure text, which a plain bool would not show.
    return ::testing::AssertionFailure() << "rect (" << got.left << ", " << got.top << ", " << got.right
                                         << ", " << got.bottom << ")";
}

}  // namespace

TEST_F(DialogTest, ControlsFollowTheTemplate)
{
    // The checks run in the driver because the windows exist only until Show returns. It ends no
    // dialog, which leaves that to the cancel.
    run.drive = [](HWND dialog) {
        EXPECT_EQ(PlatformGetCounts().dialogs, 1);
        EXPECT_EQ(Text(dialog), "Propri\xE9t\xE9s");
        EXPECT_TRUE(IsWindowVisible(dialog)) << "shown once initialised";

        // Client area at screen (100, 80): 190 x 60 units = 285 x 97 pixels.
        RECT client, frame;
        ASSERT_TRUE(GetClientRect(dialog, &client));
        // Units scale by 6/4 across and 13/8 down: 190 gives 285, and 60 gives 97.5, cut to 97.
        EXPECT_TRUE(RectIs(client, 0, 0, 285, 97));
        POINT origin{100, 80};
        ScreenToClient(dialog, &origin);
        EXPECT_EQ(origin.x, 0);
        EXPECT_EQ(origin.y, 0);
        GetWindowRect(dialog, &frame);
        // The client area ends at 100 + 285 = 385 and 80 + 97 = 177, and the frame must reach past
        // it on all four sides.
        EXPECT_TRUE(frame.left < 100 && frame.top < 80 && frame.right > 385 && frame.bottom > 177);

        struct Expected {
            int id;
            const char *className;
            const char *text;
            bool visible, enabled;
            RECT screen;
        };
        // In template order, with screen rectangles. The text of idPrevious is split because the c
        // after \xE9 is a hex digit and would join the escape.
        const Expected controls[] = {
            {-1, "STATIC", "N&om :", true, true, {112, 89, 154, 105}},
            {idName, "EDIT", "initial", true, true, {160, 88, 308, 107}},
            {idHidden, "STATIC", "cach\xE9", false, false, {112, 112, 172, 128}},
            {idPrevious, "BUTTON", "&Pr\xE9" "c.", true, true, {131, 145, 206, 167}},
            {idNext, "BUTTON", "&Suiv.", true, true, {214, 145, 289, 167}},
            {IDOK, "BUTTON", "OK", true, true, {296, 145, 371, 167}},
        };
        int index = 0;
        for (const Expected &expected : controls) {
            SCOPED_TRACE(expected.text);
            HWND control = PlatformDialogControl(dialog, index++);
            ASSERT_NE(control, 0u);
            EXPECT_EQ(PlatformControlId(control), expected.id);
            EXPECT_STREQ(PlatformControlClass(control), expected.className);
            EXPECT_EQ(Text(control), expected.text);
            // BOOL is an int, so it is brought down to true or false before the comparison.
            EXPECT_EQ(IsWindowVisible(control) != 0, expected.visible);
            EXPECT_EQ(IsWindowEnabled(control) != 0, expected.enabled);
            EXPECT_EQ((PlatformWindowStyle(control) & WS_CHILD), (DWORD)WS_CHILD);
            RECT rect;
            GetWindowRect(control, &rect);
            EXPECT_TRUE(RectIs(rect, expected.screen.left, expected.screen.top, expected.screen.right,
                               expected.screen.bottom));
            // The label's -1 is no id to look a control up by, so it is reached by index alone.
            if (expected.id != -1) {
                EXPECT_EQ(GetDlgItem(dialog, expected.id), control);
            }
        }
        EXPECT_EQ(PlatformDialogControl(dialog, index), 0u) << "past the last";
        EXPECT_EQ(GetDlgItem(dialog, 555), 0u);
    };
    EXPECT_EQ(Show(0, 0x1234), 1) << "left open: cancelled, and the procedure ends it with 1";
    ASSERT_GE(run.messages.size(), 2u);
    EXPECT_EQ(run.messages[0], (UINT)WM_INITDIALOG);
    EXPECT_EQ(run.initLParam, 0x1234);
    EXPECT_NE(run.initWParam, 0u);
    // wParam of WM_INITDIALOG names the control about to get the focus, and here that is expected
    // to be the label at index 0.
    EXPECT_EQ(run.initControlId, -1) << "the first control";
}

TEST_F(DialogTest, ProcedureMovesOkIntoTheNextButtonsPlace)
{
    run.arrangeButtons = true;
    run.drive = [](HWND dialog) {
        RECT ok;
        GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
        // OK has left its own place at 296 to 371 for the one idNext had in the template.
        EXPECT_TRUE(RectIs(ok, 214, 145, 289, 167));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, idPrevious)));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, idNext)));
        EXPECT_EQ(PlatformWindowStyle(GetDlgItem(dialog, idNext)) & WS_VISIBLE, 0u);

        HWND next = GetDlgItem(dialog, idNext);
        // ShowWindow returns whether the window was visible before, EnableWindow whether it was
        // disabled before. That is why the two pairs of expectations run in the same order but
        // tell opposite things.
        EXPECT_FALSE(ShowWindow(next, SW_SHOW)) << "was hidden";
        EXPECT_TRUE(ShowWindow(next, SW_SHOW)) << "was visible";
        EXPECT_FALSE(EnableWindow(next, FALSE)) << "was enabled";
        EXPECT_TRUE(EnableWindow(next, TRUE)) << "was disabled";
        EXPECT_TRUE(IsWindowEnabled(next));
        PlatformDialogCommand(dialog, IDOK);
        // The end is recorded at once, although Show returns only after the driver has finished.
        EXPECT_TRUE(PlatformDialogEnded(dialog));
    };
    EXPECT_EQ(Show(), 1);
}

TEST_F(DialogTest, CommandEndsTheDialogAndItsWindowsGo)
{
    // Static so that the lambda can fill them without a capture and they can be tried again after
    // Show has returned.
    static HWND seen[2];
    run.drive = [](HWND dialog) {
        seen[0] = dialog;
        seen[1] = GetDlgItem(dialog, idName);
        EXPECT_TRUE(SetDlgItemTextA(dialog, idName, "c:\\...\\plage.pcx"));
        char out[8];
        // The text up to its second backslash is 7 characters, which with the terminator fills the
        // 8 bytes exactly.
        EXPECT_EQ(GetDlgItemTextA(dialog, idName, out, sizeof out), 7u) << "size - 1 characters";
        EXPECT_STREQ(out, "c:\\...\\");
        EXPECT_FALSE(SetDlgItemTextA(dialog, 555, "x"));
        EXPECT_EQ(GetDlgItemTextA(dialog, 555, out, sizeof out), 0u);
        // The buffer held the earlier text, so this shows that the failed call emptied it.
        EXPECT_STREQ(out, "");

        PlatformDialogCommand(dialog, 999);  // the procedure ignores it
        EXPECT_FALSE(PlatformDialogEnded(dialog));
        PlatformDialogCommand(dialog, idNext);
        EXPECT_TRUE(PlatformDialogEnded(dialog));
    };
    EXPECT_EQ(Show(), 3);
    EXPECT_EQ(run.messages.size(), 3u) << "init and two commands, no cancel after the end";
    RECT rect;
    // The control's handle must go dead along with the dialog's, although nothing destroyed it
    // directly.
    for (HWND gone : seen) {
        EXPECT_FALSE(GetWindowRect(gone, &rect));
        EXPECT_FALSE(IsWindowVisible(gone));
        EXPECT_EQ(PlatformControlClass(gone), nullptr);
    }
    EXPECT_FALSE(EndDialog(seen[0], 1));
}

TEST_F(DialogTest, DialogLeftOpenIsCancelled)
{
    // The procedure hears IDCANCEL; if it does not end the dialog, the layer does.
    run.endOnCancel = false;
    // The procedure left the command unhandled, so this result comes from the layer and not from
    // an EndDialog in the test.
    EXPECT_EQ(Show(), IDCANCEL);
    ASSERT_EQ(run.messages.size(), 2u);
    EXPECT_EQ(run.messages[1], (UINT)WM_COMMAND);

    PlatformSetDialogDriver(nullptr, nullptr);
    // Cleared so that the count of 2 below covers the second dialog alone: WM_INITDIALOG and the
    // cancel.
    run.messages.clear();
    run.endOnCancel = true;
    EXPECT_EQ(Show(), 1) << "without a driver: cancelled at once, the procedure ends it";
    EXPECT_EQ(run.messages.size(), 2u);
}

TEST_F(DialogTest, CloseBecomesCancel)
{
    run.drive = [](HWND dialog) {
        // TestProcedure returns FALSE for WM_CLOSE, which leaves it to the default handling. That
        // sends IDCANCEL, and the procedure ends the dialog with 1.
        SendMessageA(dialog, WM_CLOSE, 0, 0);
        EXPECT_TRUE(PlatformDialogEnded(dialog));
    };
    EXPECT_EQ(Show(), 1);
    EXPECT_EQ(run.messages, (std::vector<UINT>{WM_INITDIALOG, WM_CLOSE, WM_COMMAND}));
}

// Show calls the driver, which calls Show again until level 20. The dialogs then end from the
// innermost outwards, levels 20 to 2 with idNext for 3 and level 1 with IDOK for 1.
TEST_F(DialogTest, DialogsNestTwentyDeep)
{
    static int depth;
    static int deepest;
    // Levels count from 1, so slot 0 stays empty and 20 levels need 21.
    static HWND open[21];
    depth = deepest = 0;
    run.drive = [this](HWND dialog) {
        // The level's own number, kept apart because depth moves on while nested dialogs run.
        int mine = ++depth;
        open[mine] = dialog;
        deepest = mine > deepest ? mine : deepest;
        EXPECT_EQ(PlatformGetCounts().dialogs, mine);
        EXPECT_TRUE(IsWindowEnabled(dialog));
        if (mine > 1) {
            EXPECT_FALSE(IsWindowEnabled(open[mine - 1])) << "the owner waits, disabled";
        }
        if (mine < 20) {
            // The owner is enabled again by the time this returns, which the next line checks
            // before the level ends its own dialog.
            EXPECT_EQ(Show(dialog, mine), 3) << "the nested dialog's own result";
            EXPECT_TRUE(IsWindowEnabled(dialog)) << "the owner comes back enabled";
        }
        --depth;
        PlatformDialogCommand(dialog, mine == 1 ? IDOK : idNext);
    };
    EXPECT_EQ(Show(), 1);
    EXPECT_EQ(deepest, 20);
    EXPECT_EQ(PlatformGetCounts().dialogs, 0);
}

TEST_F(DialogTest, NestedDialogSitsInItsOwner)
{
    static POINT outerOrigin, innerOrigin;
    run.drive = [this](HWND dialog) {
        POINT origin{0, 0};
        ScreenToClient(dialog, &origin);
        // The outer dialog has brought one message so far, its WM_INITDIALOG. The nested one adds
        // its own, so its driver finds two and does not nest further.
        if (script->messages.size() == 1) {
            // Screen (0, 0) in client coordinates is the client origin negated: (-100, -80) stands
            // for (100, 80).
            outerOrigin = POINT{-origin.x, -origin.y};
            Show(dialog);
            EXPECT_TRUE(IsWindowEnabled(dialog));
        } else {
            innerOrigin = POINT{-origin.x, -origin.y};
        }
        PlatformDialogCommand(dialog, IDOK);
    };
    EXPECT_EQ(Show(), 1);
    EXPECT_EQ(outerOrigin.x, 100);
    EXPECT_EQ(outerOrigin.y, 80);
    // Whole-number division gives 150 / 4 = 37 across and 299 / 8 = 37 down, so the nested client
    // area starts at (137, 117).
    EXPECT_EQ(innerOrigin.x, 100 + 25 * 6 / 4) << "owner's client origin plus the template's x";
    EXPECT_EQ(innerOrigin.y, 80 + 23 * 13 / 8);
}

TEST_F(DialogTest, TemplatesThatDoNotExistFail)
{
    HINSTANCE instance = testres::Instance();
    // A name of # and digits means that number, so this finds the template. The driver does
    // nothing, and the 1 comes from the cancel.
    EXPECT_EQ(DialogBoxParamA(instance, "#300", 0, TestProcedure, 0), 1) << "by number in a name";
    // Emptied after the one dialog that opens, so the last check shows that the three failed calls
    // did not reach the procedure.
    run.messages.clear();
    EXPECT_EQ(DialogBoxParamA(instance, MAKEINTRESOURCEA(301), 0, TestProcedure, 0), -1);
    EXPECT_EQ(DialogBoxParamA(instance, "PROPERTIES", 0, TestProcedure, 0), -1);
    EXPECT_EQ(DialogBoxParamA(instance + 1000, MAKEINTRESOURCEA(300), 0, TestProcedure, 0), -1);
    EXPECT_TRUE(run.messages.empty());
}
