// The host's picture of an open dialog, read the same way in both lanes.
#include "host/host.h"

#include "host/dialog_controls.h"

HostDialogView HostViewOfDialog(HWND dialog)
{
    HostDialogView view;
    view.caption = HostUtf8FromAnsi(HostWindowText(dialog).c_str());
    GetClientRect(dialog, &view.client);
    for (int i = 0;; ++i) {
        HWND control = HostControlAt(dialog, i);
        if (!control)
            break;
        HostDialogControl shown{};
        shown.id = HostControlId(control);
        shown.className = HostControlClass(control);
        shown.text = HostUtf8FromAnsi(HostWindowText(control).c_str());
        // The control's own state: on Windows the dialog itself may not be on screen yet.
        shown.style = HostControlStyle(control);
        shown.visible = (shown.style & WS_VISIBLE) != 0;
        shown.enabled = IsWindowEnabled(control) != FALSE;
        shown.rect = HostControlRect(dialog, control);
        view.controls.push_back(shown);
    }
    return view;
}

const HostDialogControl *HostDialogView::control(int id) const
{
    for (const HostDialogControl &shown : controls)
        if (shown.id == id)
            return &shown;
    return nullptr;
}
