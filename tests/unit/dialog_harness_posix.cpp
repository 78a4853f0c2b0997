// The dialog harness of the native lane: the platform layer's driver runs the script of
// the dialog opened last, so nested dialogs each get their own.
#ifndef _WIN32
#include <vector>

#include "module/exports.h"
#include "platform/posix/hooks.h"
#include "unit/dialog_harness.h"

namespace {

struct PendingRun {
    const DialogScript *script;
    DialogRun run;
};

std::vector<PendingRun *> pendingRuns;

void Drive(HWND dialog, void *)
{
    if (pendingRuns.empty())
        return;
    PendingRun &pending = *pendingRuns.back();
    if (pending.run.scriptRan)
        return;
    pending.run.scriptRan = true;
    (*pending.script)(dialog);
    pending.run.endedByScript = PlatformDialogEnded(dialog) != 0;
}

}  // namespace

DialogRun ShowScripted(HGLOBAL fileData, BOOL enablePrevious, BOOL enableNext,
                       const DialogScript &script)
{
    PendingRun pending{&script, {0, false, false}};
    pendingRuns.push_back(&pending);
    PlatformSetDialogDriver(Drive, nullptr);
    pending.run.result = qfPcxShowDlgFileData(0x5151, 0, fileData, 0, enablePrevious, enableNext);
    pendingRuns.pop_back();
    if (pendingRuns.empty())
        PlatformSetDialogDriver(nullptr, nullptr);
    return pending.run;
}

void PressButton(HWND dialog, int id)
{
    PlatformDialogCommand(dialog, id);
}

void PressEscape(HWND dialog)
{
    PlatformDialogCommand(dialog, IDCANCEL);
}

void PressCloseBox(HWND dialog)
{
    SendMessageA(dialog, WM_CLOSE, 0, 0);
}

// The layer's fixed base units, each value on its own.
RECT UnitsToPixels(HWND, int x, int y, int cx, int cy)
{
    LONG left = x * 6 / 4, top = y * 13 / 8;
    return RECT{left, top, left + cx * 6 / 4, top + cy * 13 / 8};
}
#endif
