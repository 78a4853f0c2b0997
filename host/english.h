// The module's messages in English, by message id: what happened, and what to do about it
// where there is something to do. The tool, the desktop front ends and the page print
// these first and the module's own French text and context after, for the record (its
// string table is the host application's, and stays as it is).
#pragma once

#include <string>

#include "host/report_record.h"

// The English sentence of a message id of the module, without a final stop; nullptr for
// an id the module does not have.
const char *HostEnglishText(int messageId);
// What to do about it ("--partial writes the lines that were read"); nullptr when there
// is no advice to give.
const char *HostEnglishHint(int messageId);
// The same sentence as HostEnglishText, by the name the desktop front ends use.
inline const char *HostEnglishMessage(int messageId) { return HostEnglishText(messageId); }

// "the file could not be read: it is cut short or damaged (821/3/5)": a report in
// English with its context. A report whose id has no English text keeps the module's own
// (UTF-8) text.
std::string HostEnglishReport(const HostReport &report);
