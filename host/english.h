// The module's reports in English, by message id: what happened, and what to do about
// it where there is something to do. The tool, the loaders for other programs and the
// page print these first and the module's own French text after, for the record.
#pragma once

// "read error: the file is damaged or cut short"; nullptr for an id the module never uses.
const char *HostEnglishText(int messageId);
// "--partial writes the lines read"; nullptr when there is no advice to give.
const char *HostEnglishHint(int messageId);
