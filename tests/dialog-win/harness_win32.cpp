// The dialog harness of the windows lane: the real module and the real dialog manager under
// Wine. A thread timer fires inside the modal loop, finds the newest dialog of the thread
// and runs its script there; presses go through the ordinary messages of a user's click,
// key or close box.
#include <vector>

#include "dialog_win.h"
#include "unit/dialog_harness.h"

namespace {

ShowDlgFileData showDialog;

struct PendingRun {
    const DialogScript *script;
    HWND dialog = nullptr;
    bool scriptDone = false;
    int ticksOpenAfterScript = 0;
    bool endedByHarness = false;
    DialogRun run{0, false, false};
};

std::vector<PendingRun *> pendingRuns;
UINT_PTR timer;

constexpr UINT tickMilliseconds = 20;
// A dialog that its script left open is ended after this many ticks with a result of its
// own, so that a press that did nothing fails the test instead of hanging it.
constexpr int ticksBeforeGivingUp = 500;
constexpr INT_PTR resultEndedByHarness = 0x7777;

bool Claimed(HWND window)
{
    for (const PendingRun *pending : pendingRuns)
        if (pending->dialog == window)
            return true;
    return false;
}

BOOL CALLBACK FindUnclaimedDialog(HWND window, LPARAM found)
{
    char name[16];
    if (GetClassNameA(window, name, sizeof name) && lstrcmpA(name, "#32770") == 0 &&
        !Claimed(window)) {
        *(HWND *)found = window;
        return FALSE;
    }
    return TRUE;
}

void GiveUpOnDialogsLeftOpen()
{
    for (PendingRun *pending : pendingRuns) {
        if (!pending->scriptDone || pending->endedByHarness || !IsWindow(pending->dialog))
            continue;
        if (++pending->ticksOpenAfterScript > ticksBeforeGivingUp) {
            pending->endedByHarness = true;
            EndDialog(pending->dialog, resultEndedByHarness);
        }
    }
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    GiveUpOnDialogsLeftOpen();
    if (pendingRuns.empty() || pendingRuns.back()->run.scriptRan)
        return;
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindUnclaimedDialog, (LPARAM)&found);
    // The dialog manager shows the dialog once its queue is empty; the controls read as
    // visible only after that.
    if (!found || !IsWindowVisible(found))
        return;
    PendingRun &pending = *pendingRuns.back();
    pending.dialog = found;
    pending.run.scriptRan = true;
    (*pending.script)(found);
    pending.scriptDone = true;
}

}  // namespace

void SetShowDialogEntry(ShowDlgFileData entry)
{
    showDialog = entry;
}

DialogRun ShowScripted(HGLOBAL fileData, BOOL enablePrevious, BOOL enableNext,
                       const DialogScript &script)
{
    PendingRun pending{&script};
    pendingRuns.push_back(&pending);
    if (!timer)
        timer = SetTimer(nullptr, 0, tickMilliseconds, Tick);
    pending.run.result = showDialog(0x5151, nullptr, fileData, 0, enablePrevious, enableNext);
    pendingRuns.pop_back();
    if (pendingRuns.empty()) {
        KillTimer(nullptr, timer);
        timer = 0;
    }
    pending.run.endedByScript = pending.run.scriptRan && !pending.endedByHarness;
    return pending.run;
}

void PressButton(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

// The key goes where the user's key would: to the control that has the focus.
void PressEscape(HWND dialog)
{
    HWND focus = GetFocus();
    HWND target = focus && (focus == dialog || IsChild(dialog, focus)) ? focus : dialog;
    PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageA(target, WM_KEYUP, VK_ESCAPE, (LPARAM)0xC0010001);
}

void PressCloseBox(HWND dialog)
{
    PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// As the dialog manager places controls: each value through the dialog's base units.
RECT UnitsToPixels(HWND dialog, int x, int y, int cx, int cy)
{
    RECT base{0, 0, 4, 8};
    MapDialogRect(dialog, &base);
    LONG left = MulDiv(x, base.right, 4), top = MulDiv(y, base.bottom, 8);
    return RECT{left, top, left + MulDiv(cx, base.right, 4), top + MulDiv(cy, base.bottom, 8)};
}
