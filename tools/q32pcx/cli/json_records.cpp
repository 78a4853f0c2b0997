// The module's records as JSON.
#include "tools/q32pcx/cli/json_records.h"

// The caller must have an object open, and each key must be followed at once by its value, since
// key() makes the next write skip its separator.
void WriteBlockFields(JsonWriter &json, const FileData &block, bool dpi)
{
    // Quote expects UTF-8 and turns other bytes into U+FFFD, so the ANSI name is converted first.
    json.key("fileName"), json.value(HostUtf8FromAnsi(block.fileName));
    json.key("fileSize"), json.number(block.fileSize);
    json.key("width"), json.number(block.width);
    json.key("height"), json.number(block.height);
    json.key("xResolution"), json.number(block.xResolution);
    json.key("yResolution"), json.number(block.yResolution);
    if (dpi) {
        // number() takes an integer, so a fraction of a dot is dropped: 3000000 gives 300, 2999999
        // gives 299.
        json.key("xDpi"), json.number(block.xResolution / 10000);
        json.key("yDpi"), json.number(block.yResolution / 10000);
    }
    json.key("dataType"), json.number(block.dataType);
    json.key("bitsPerPixel"), json.number(block.bitsPerPixel);
}

// Writes a key and a nested object, so it too needs an open object around it.
void WriteLayout(JsonWriter &json, const PcxLayout &layout)
{
    json.key("layout");
    json.beginObject();
    json.key("version"), json.number(layout.version);
    json.key("bytesPerLine"), json.number(layout.bytesPerLine);
    json.key("palettePos"), json.number(layout.palettePos);
    json.key("dataOffset"), json.number(layout.dataOffset);
    json.key("paletteCount"), json.number(layout.paletteCount);
    json.key("planes"), json.number(layout.planes);
    json.key("pcxType"), json.number(layout.pcxType);
    json.key("bitsPerPlane"), json.number(layout.bitsPerPlane);
    json.endObject();
}

// Writes a whole value without a key, so it can be an array element or follow a key() of the
// caller.
void WriteReport(JsonWriter &json, const HostReport &report)
{
    json.beginObject();
    json.key("context"), json.value(report.context());
    json.key("message"), json.number(report.messageId);
    json.key("text"), json.value(report.text);
    json.endObject();
}
