// The module's records as JSON, written the same way by info --json and the page's C API
// (web/api/): the FileData block's numbers, its PCX layout, a report of the module.
#pragma once

#include "host/host.h"
#include "host/report_record.h"
#include "tools/q32pcx/cli/json.h"

// The block's name, sizes, resolutions (with the dots per inch when dpi), data type and
// bits per pixel, as members of the object being written.
void WriteBlockFields(JsonWriter &json, const FileData &block, bool dpi);
// "layout": the PCX layout the module keeps in the block.
void WriteLayout(JsonWriter &json, const PcxLayout &layout);
// A report as an object: its context (for example 821/1/2), message number and text.
void WriteReport(JsonWriter &json, const HostReport &report);
