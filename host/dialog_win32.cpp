// The properties dialog on Windows: the real dialog runs in the module's modal
// call. A CBT hook spots the dialog when it is created, and a timer, which fires
// from inside the modal loop once the dialog has initialised, reads its controls
// and presses what the chooser says, as a user would.
#include "host/host.h"

#include "host/internal.h"

#include <windows.h>

namespace {

constexpr UINT_PTR driveTimer = 0x5132;

struct DriveState {
    const HostDialogChooser *chooser = nullptr;
    HHOOK hook = nullptr;
    HWND dialog = nullptr;
};

DriveState driveState;

void CALLBACK Press(HWND dialog, UINT, UINT_PTR, DWORD)
{
    KillTimer(dialog, driveTimer);
    int id = (*driveState.chooser)(HostViewOfDialog(dialog));
    if (id == 0)
        id = IDCANCEL;
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
    // A press that did not end the dialog: look again.
    SetTimer(dialog, driveTimer, 10, &Press);
}

LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND && !driveState.dialog) {
        HWND window = (HWND)wParam;
        char className[16];
        if (GetClassNameA(window, className, sizeof className) &&
            lstrcmpA(className, "#32770") == 0) {
            driveState.dialog = window;
            SetTimer(window, driveTimer, 10, &Press);
        }
    }
    return CallNextHookEx(driveState.hook, code, wParam, lParam);
}

}  // namespace

INT_PTR HostShowDialog(const PcxModule &module, HGLOBAL fileData, BOOL enablePrevious,
                       BOOL enableNext, const HostDialogChooser &chooser)
{
    driveState = DriveState{};
    driveState.chooser = &chooser;
    // Without a chooser the user drives the real dialog.
    if (chooser)
        driveState.hook =
            SetWindowsHookExA(WH_CBT, &WatchCreation, nullptr, GetCurrentThreadId());
    INT_PTR result = module.showDlgFileData(0, nullptr, fileData, 0, enablePrevious, enableNext);
    if (driveState.hook)
        UnhookWindowsHookEx(driveState.hook);
    driveState = DriveState{};
    return result;
}

bool HostWindowsAvailable()
{
    // A hidden window of the dialog's own class, made and destroyed at once.
    HWND probe = CreateWindowExA(0, "#32770", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    if (!probe)
        return false;
    DestroyWindow(probe);
    return true;
}
