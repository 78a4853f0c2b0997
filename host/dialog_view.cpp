// The host's picture of an open dialog.
#include "host/host.h"

const HostDialogControl *HostDialogView::control(int id) const
{
    for (const HostDialogControl &shown : controls)
        if (shown.id == id)
            return &shown;
    return nullptr;
}
