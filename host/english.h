// The module's messages in English, by message id: what a person reads, where the module
// itself speaks French (its string table is the host application's, and stays as it is).
// The desktop front ends use it for their errors; the module's text and context stay
// with each report for the record.
#pragma once

#include <string>

#include "host/report_record.h"

// The English sentence of a message id of the module, without a final stop; nullptr for
// an id the module does not have.
const char *HostEnglishMessage(int messageId);

// "the file is cut short or damaged (821/3/5)": a report in English with its context.
// A report whose id has no English text keeps the module's own (UTF-8) text.
std::string HostEnglishReport(const HostReport &report);
