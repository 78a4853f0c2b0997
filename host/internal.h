// What the parts of the host share among themselves.
#pragma once

#include "platform/platform.h"

// Puts the host's collector on Q32MISC's sink when HostCollectReports asked for it;
// called again once a module (and with it Q32MISC) is loaded.
void HostInstallReportSink();

struct HostDialogView;
// Every control of the open dialog, as the chooser sees it (dialog_view.cpp).
HostDialogView HostViewOfDialog(HWND dialog);
