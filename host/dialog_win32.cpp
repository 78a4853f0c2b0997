// The properties dialog on Windows: the real dialog runs in the module's modal
// call. A CBT hook spots the dialog when it is created, and a timer, which fires
// from inside the modal loop once the dialog has initialised, reads its controls
// and presses what the chooser says, as a user would.
#include "host/host.h"

#include <windows.h>

namespace {

constexpr UINT_PTR driveTimer = 0x5132;

struct DriveState {
    const HostDialogChooser *chooser = nullptr;
    HHOOK hook = nullptr;
    HWND dialog = nullptr;
};

DriveState driveState;

std::string WindowText(HWND window)
{
    char text[1024];
    int length = GetWindowTextA(window, text, sizeof text);
    text[length > 0 && length < (int)sizeof text ? length : 0] = '\0';
    return HostUtf8FromAnsi(text);
}

HostDialogView ViewOf(HWND dialog)
{
    HostDialogView view;
    view.caption = WindowText(dialog);
    GetClientRect(dialog, &view.client);
    // Children come in z order, which is the template's order.
    for (HWND control = GetWindow(dialog, GW_CHILD); control;
         control = GetWindow(control, GW_HWNDNEXT)) {
        HostDialogControl shown{};
        int id = GetDlgCtrlID(control);
        shown.id = id == 0xFFFF ? -1 : id;
        char className[64];
        GetClassNameA(control, className, sizeof className);
        shown.className = className;
        CharUpperA(shown.className.data());
        shown.text = WindowText(control);
        // The control's own state: the dialog itself may not be on screen yet.
        shown.visible = (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE) != 0;
        shown.enabled = IsWindowEnabled(control) != FALSE;
        shown.style = (DWORD)GetWindowLongA(control, GWL_STYLE);
        GetWindowRect(control, &shown.rect);
        MapWindowPoints(nullptr, dialog, (POINT *)&shown.rect, 2);
        view.controls.push_back(shown);
    }
    return view;
}

void CALLBACK Press(HWND dialog, UINT, UINT_PTR, DWORD)
{
    KillTimer(dialog, driveTimer);
    int id = (*driveState.chooser)(ViewOf(dialog));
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
