// What the parts of the host share among themselves.
#pragma once

// Puts the host's collector on Q32MISC's sink when HostCollectReports asked for it;
// called again once a module (and with it Q32MISC) is loaded.
void HostInstallReportSink();
