// The properties dialog natively: the platform layer runs the module's dialog and
// hands it to the host's driver, which reads every control and presses buttons.
#include "host/host.h"

#include "host/internal.h"

#include "platform/posix/hooks.h"

namespace {

struct DriverContext {
    const HostDialogChooser *chooser;
};

void Drive(HWND dialog, void *context)
{
    const HostDialogChooser &chooser = *static_cast<DriverContext *>(context)->chooser;
    while (!PlatformDialogEnded(dialog)) {
        int id = chooser(HostViewOfDialog(dialog));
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

bool HostWindowsAvailable()
{
    return true;
}
