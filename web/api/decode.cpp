// Identify, properties and read: one image open at a time, as the page's worker asks.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/q32pcx/cli/json_records.h"
#include "web/api/json_out.h"
#include "web/api/limits.h"
#include "web/api/linked_module.h"
#include "web/api/rows.h"
#include "web/api/web_api.h"

// The worker's progress indicator: lines done of the total, now and then.
EM_JS(void, q32_progress, (int done, int total), {
    if (Module["onProgress"])
        Module["onProgress"](done, total);
});

namespace {

// The pixels come from calloc, so they must go back through free, not delete.
struct Free {
    void operator()(uint8_t *pixels) const { std::free(pixels); }
};

// The open image, and its pixels once read.
struct OpenImage {
    HostImage image;
    // A copy taken by q32_identify, from which q32_read describes the image.
    FileData block{};
    std::unique_ptr<uint8_t, Free> pixels;
};

// The state shared by the calls below: q32_identify fills it, q32_read adds the pixels, q32_pixels
// hands them out and q32_close empties it.
OpenImage current;

// The browser gives a file's name, no folder: the dialog's Nom shows that name.
void ShowName(HGLOBAL fileData, const char *name)
{
    FileData *block = (FileData *)GlobalLock(fileData);
    if (!block)
        return;
    std::string shown = HostAnsiFromUtf8(name);
    // Keeps the end of a long name, and with it the extension. In a field of 128 bytes, a name of
    // 200 would lose its first 73, leaving 127 and the final zero.
    if (shown.size() >= sizeof block->fileName)
        shown = shown.substr(shown.size() - (sizeof block->fileName - 1));
    std::memcpy(block->fileName, shown.c_str(), shown.size() + 1);
    GlobalUnlock(fileData);
}

void WriteBlock(JsonWriter &json, const FileData &block)
{
    json.key("block");
    json.beginObject();
    WriteBlockFields(json, block, false);
    WriteLayout(json, block.layout);
    json.endObject();
}

// What the module's properties dialog shows, every control in template order.
void WriteDialog(JsonWriter &json, HGLOBAL fileData)
{
    HostDialogView view;
    bool seen = false;
    // The callback copies the view for use after the call and answers IDOK at once, so nobody has
    // to press a button. If the dialog never comes up, seen stays false and the answer holds null.
    HostShowDialog(LinkedModule(), fileData, FALSE, FALSE, [&](const HostDialogView &shown) {
        view = shown;
        seen = true;
        return IDOK;
    });
    json.key("dialog");
    if (!seen) {
        json.null();
        return;
    }
    json.beginObject();
    json.key("caption"), json.value(view.caption);
    json.key("controls");
    json.beginArray();
    for (const HostDialogControl &control : view.controls) {
        json.beginObject();
        json.key("id"), json.number(control.id);
        json.key("class"), json.value(control.className);
        json.key("text"), json.value(control.text);
        json.key("visible"), json.boolean(control.visible);
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

void WritePalette(JsonWriter &json, DWORD palette)
{
    json.key("palette");
    json.beginArray();
    for (const PALETTEENTRY &entry : HostPaletteEntries(palette)) {
        json.beginArray();
        json.number(entry.peRed), json.number(entry.peGreen), json.number(entry.peBlue);
        json.endArray();
    }
    json.endArray();
}

}  // namespace

// Also runs at the start of each q32_identify, so it must cope with nothing being open. Pointers
// from q32_pixels are dead afterwards.
void q32_close(void)
{
    HostReleaseImage(&current.image);
    current.pixels.reset();
    current.block = FileData{};
}

const char *q32_identify(const uint8_t *data, uint32_t size, const char *name)
{
    // The previous image goes first, so it is lost even if the new file is then refused.
    q32_close();
    const PcxModule &module = LinkedModule();
    // Drops reports left by earlier calls, so that those answered below belong to this file.
    HostTakeReports();
    HFILE file = HostMemoryFileOf(data, size);
    if (file == HFILE_ERROR)
        return FailureAnswer({}, "the file does not fit the page's memory", webMemoryMessage);
    std::string error;
    if (!HostIdentifyOpenFile(module, file, name, &current.image, &error))
        return FailureAnswer(HostTakeReports(), error);
    // Must precede both the copy and the dialog, which take the name from this block.
    ShowName(current.image.fileData, name);
    HostCopyFileData(current.image.fileData, &current.block);
    JsonWriter json;
    json.beginObject();
    json.key("ok"), json.boolean(true);
    WriteBlock(json, current.block);
    WriteDialog(json, current.image.fileData);
    WritePalette(json, current.block.palette);
    WriteReports(json, HostTakeReports());
    json.endObject();
    return Answer(json);
}

const char *q32_read(void)
{
    ImageInfo info;
    std::string why;
    // fileData doubles as the sign that an image is open.
    if (!current.image.fileData)
        return FailureAnswer({}, "no image is open");
    if (!DescribeSource(current.block, &info, &why))
        return FailureAnswer({}, why);
    // Multiplied in 64 bits: 70000 by 70000 is 4900000000, which would wrap in 32 and slip under
    // the limit.
    uint64_t pixels = (uint64_t)info.width * (uint64_t)info.height;
    if (pixels > webMaxPixels)
        return FailureAnswer({}, "the image has " + std::to_string(pixels) +
                                     " pixels; the page holds at most " +
                                     std::to_string(webMaxPixels), webMemoryMessage);
    size_t rowBytes = 4 * (size_t)info.width;
    // Zeroed, so lines that are not decoded stay transparent black. On a second read the old
    // pixels are freed only after this allocation, so both exist for a moment.
    current.pixels.reset((uint8_t *)std::calloc((size_t)pixels, 4));
    if (!current.pixels)
        return FailureAnswer({}, "the page's memory cannot hold the image's pixels",
                             webMemoryMessage);
    RgbaRows rgba(info);
    // Gives at most 64 progress calls: 480 lines make a step of 8 and 60 calls. The 1 keeps the
    // step from being zero for images under 64 lines.
    int step = info.height / 64 + 1, lines = 0;
    std::vector<HostReport> reports;
    bool whole = ReadSourceRows(current.image, info, [&](int index, const uint8_t *row) {
        // Each row is placed by its index, not by its order of arrival.
        rgba.Convert(row, current.pixels.get() + (size_t)index * rowBytes);
        if (index % step == 0)
            q32_progress(index, info.height);
    }, &lines, &reports);
    // The pixels are kept on a partial read, so the lines already converted can still be fetched
    // with q32_pixels.
    if (!whole) {
        JsonWriter json;
        json.beginObject();
        json.key("ok"), json.boolean(false);
        json.key("lines"), json.number(lines);
        WriteError(json, reports, "the module decodes " + std::to_string(lines) + " of " +
                                      std::to_string(info.height) + " lines");
        WriteReports(json, reports);
        json.endObject();
        return Answer(json);
    }
    JsonWriter json;
    json.beginObject();
    json.key("ok"), json.boolean(true);
    json.key("lines"), json.number(lines);
    json.endObject();
    return Answer(json);
}

// Null until q32_read has allocated them. Rows follow one another without padding, four bytes per
// pixel. The memory stays owned here, and the pointer holds until the next q32_read, q32_identify
// or q32_close.
uint8_t *q32_pixels(void)
{
    return current.pixels.get();
}
