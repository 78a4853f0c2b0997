// The properties dialog natively: the platform layer runs the module's dialog and
// hands it to the host's driver, which reads every control and presses buttons.
#include "host/host.h"

#include "platform/posix/hooks.h"

namespace {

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
    for (int i = 0;; ++i) {
        HWND control = PlatformDialogControl(dialog, i);
        if (!control)
            break;
        HostDialogControl shown{};
        shown.id = PlatformControlId(control);
        const char *className = PlatformControlClass(control);
        shown.className = className ? className : "";
        shown.text = WindowText(control);
        shown.visible = IsWindowVisible(control) != FALSE;
        shown.enabled = IsWindowEnabled(control) != FALSE;
        shown.style = PlatformWindowStyle(control);
        RECT screen{};
        GetWindowRect(control, &screen);
        POINT topLeft{screen.left, screen.top}, bottomRight{screen.right, screen.bottom};
        ScreenToClient(dialog, &topLeft);
        ScreenToClient(dialog, &bottomRight);
        shown.rect = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
        view.controls.push_back(shown);
    }
    return view;
}

struct DriverContext {
    const HostDialogChooser *chooser;
};

void Drive(HWND dialog, void *context)
{
    const HostDialogChooser &chooser = *static_cast<DriverContext *>(context)->chooser;
    while (!PlatformDialogEnded(dialog)) {
        int id = chooser(ViewOf(dialog));
        if (id == 0)
            return;  // the layer cancels the dialog
        PlatformDialogCommand(dialog, id);
    }
}

}  // namespace

INT_PTR HostShowDialog(const PcxModule &module, HGLOBAL fileData, BOOL enablePrevious,
                       BOOL enableNext, const HostDialogChooser &chooser)
{
    DriverContext context{&chooser};
    PlatformSetDialogDriver(&Drive, &context);
    INT_PTR result = module.showDlgFileData(0, 0, fileData, 0, enablePrevious, enableNext);
    PlatformSetDialogDriver(nullptr, nullptr);
    return result;
}
