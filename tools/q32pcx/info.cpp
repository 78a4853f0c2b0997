// q32pcx info: identifies each file with the module and prints what the module's
// properties dialog shows of it, the block's numbers and the PCX layout.
#include <cstdio>
#include <cstring>

#include "tools/q32pcx/common.h"
#include "tools/q32pcx/input_file.h"
#include "tools/q32pcx/json.h"
#include "tools/q32pcx/options.h"

namespace {

const char infoHelp[] =
    "Usage: q32pcx info [--json] [--module PATH] [--quiet] FILE...\n"
    "\n"
    "Identifies each FILE (- for standard input) with the module (qfPcxGetFileData) and prints the texts of\n"
    "its properties dialog (data type, size, resolution, image size, file size, format,\n"
    "compression, readable), the numbers of its FileData block and the PCX layout.\n"
    "A file the module turns down is reported on stderr with the module's message and\n"
    "its context (for example 821/1/2), and the other files are still handled.\n"
    "\n"
    "  --json         a JSON array of one object per file (one file too), with the\n"
    "                 keys file, width, height, xResolution, yResolution (dots per\n"
    "                 inch x 10000, as the module's block holds them), xDpi, yDpi (dots\n"
    "                 per inch), dataType,\n"
    "                 bitsPerPixel, paletteEntries, layout {...}, dialog {...}, or\n"
    "                 error {context, message, text} for a file turned down, and\n"
    "                 reports [...], every report the module made for the file\n"
    "                 The output is UTF-8: a file name's bytes that are not UTF-8 are\n"
    "                 given as U+FFFD, one for each broken sequence\n"
    "  --module PATH  load this module file instead of the one beside the tool\n"
    "  --quiet, -q    accepted for symmetry with the other commands\n"
    "  --help, -h     show this help\n"
    "\n"
    "Exit status: 0 every file identified, 1 a file failed, 2 usage error.\n";

// What the module said about one file.
struct FileFacts {
    // RunInfo sets this to the name as typed, so standard input shows as "-" and not as its
    // scratch file.
    std::string path;
    // Set from HostCopyFileData; while it is false, WriteJson leaves out the keys taken from
    // block.
    bool accepted = false;
    FileData block{};
    size_t paletteEntries = 0;
    // Kept apart from accepted because a file can be identified and still show no dialog; Failed
    // wants both.
    bool dialogShown = false;
    HostDialogView dialog;
    std::vector<HostReport> reports;
    std::string failure;  // when the module said nothing: why the file failed
};

// Gathers everything the output needs into values of its own, so that the image can be released
// before anything is printed. It runs for one file at a time, since the reports are collected
// between two calls of HostTakeReports.
FileFacts Inspect(const PcxModule &module, const char *path)
{
    FileFacts facts;
    facts.path = path;
    // The result is dropped on purpose: reports left from an earlier file would otherwise be
    // counted against this one.
    HostTakeReports();
    HostImage image;
    std::string error;
    if (!HostIdentifyFile(module, path, &image, &error)) {
        // Taken here as well, because a file turned down is explained by its reports first and by
        // the error text only when none decides.
        facts.reports = HostTakeReports();
        facts.failure = error;
        return facts;
    }
    facts.accepted = HostCopyFileData(image.fileData, &facts.block);
    facts.paletteEntries = HostPaletteEntries(facts.block.palette).size();
    facts.dialogShown = ReadPropertiesDialog(module, image.fileData, &facts.dialog);
    // HostCopyFileData and ReadPropertiesDialog both read image.fileData, so the release has to
    // come after them.
    HostReleaseImage(&image);
    // Taken last, so that reports made while copying, showing the dialog or releasing are
    // included.
    facts.reports = HostTakeReports();
    if (!facts.dialogShown && facts.failure.empty())
        facts.failure = "the module showed no properties dialog";
    return facts;
}

// The one test of failure for the exit status, the JSON error object and the text output, so the
// three agree. A file whose block was copied but whose dialog did not show has failed too.
bool Failed(const FileFacts &facts)
{
    return !facts.accepted || !facts.dialogShown;
}

// Writes a key and its object into the object the caller has open, so it must be called between
// that object's begin and end.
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

// Writes a bare object without a key: WriteJson uses it both as the value of "error" and as an
// element of "reports".
void WriteReport(JsonWriter &json, const HostReport &report)
{
    json.beginObject();
    json.key("context"), json.value(report.context());
    json.key("message"), json.number(report.messageId);
    json.key("text"), json.value(report.text);
    json.endObject();
}

// Writes one object per file, failed or not. The parts depend on separate flags, so a file that
// was accepted but showed no dialog has the block's numbers and an error object together.
void WriteJson(JsonWriter &json, const FileFacts &facts)
{
    json.beginObject();
    json.key("file"), json.value(facts.path);
    if (facts.accepted) {
        const FileData &block = facts.block;
        json.key("fileName"), json.value(HostUtf8FromAnsi(block.fileName));
        json.key("fileSize"), json.number(block.fileSize);
        json.key("width"), json.number(block.width);
        json.key("height"), json.number(block.height);
        json.key("xResolution"), json.number(block.xResolution);
        json.key("yResolution"), json.number(block.yResolution);
        // Whole dots per inch, with the fraction cut off: 3000000 gives 300, and 729999 gives 72.
        // The exact value stays in xResolution.
        json.key("xDpi"), json.number(block.xResolution / 10000);
        json.key("yDpi"), json.number(block.yResolution / 10000);
        json.key("dataType"), json.number(block.dataType);
        json.key("bitsPerPixel"), json.number(block.bitsPerPixel);
        json.key("readable"), json.number(block.readable);
        json.key("paletteEntries"), json.number((int64_t)facts.paletteEntries);
        WriteLayout(json, block.layout);
    }
    if (facts.dialogShown) {
        json.key("dialog");
        json.beginObject();
        json.key("caption"), json.value(facts.dialog.caption);
        for (const DialogField &field : DialogFields(facts.dialog))
            if (const char *key = DialogFieldKey(field.id))
                json.key(key), json.value(field.text);
        json.endObject();
    }
    if (Failed(facts)) {
        json.key("error");
        // Null when no report decides. The object then keeps the same three keys, with context and
        // message null and the tool's own failure text, so a consumer can read one shape.
        if (const HostReport *deciding = DecidingReport(facts.reports)) {
            WriteReport(json, *deciding);
        } else {
            json.beginObject();
            json.key("context"), json.null();
            json.key("message"), json.null();
            json.key("text"), json.value(facts.failure);
            json.endObject();
        }
    }
    if (!facts.reports.empty()) {
        json.key("reports");
        json.beginArray();
        // The deciding report appears here again, as the list holds every report taken for the
        // file.
        for (const HostReport &report : facts.reports)
            WriteReport(json, report);
        json.endArray();
    }
    json.endObject();
}

// Prints the dialog's fields and then the block, so it is called only for a file that has not
// failed.
void PrintText(const FileFacts &facts)
{
    std::printf("%s\n", facts.path.c_str());
    std::string group;
    for (const DialogField &field : DialogFields(facts.dialog)) {
        // A heading is printed when the group changes, so neighbouring fields of one group share
        // it.
        if (field.group != group) {
            group = field.group;
            std::printf("  %s\n", group.c_str());
        }
        // The padding is an empty string of computed width, since printf's own field width counts
        // bytes and not columns. A label 10 columns wide is followed by 6 blanks, which starts the
        // text at column 16 after the indent.
        std::printf("    %s%*s%s\n", field.label.c_str(), (int)(16 - DisplayWidth(field.label)),
                    "", field.text.c_str());
    }
    const FileData &block = facts.block;
    const PcxLayout &layout = block.layout;
    std::printf("  Block     %d x %d, resolution %d x %d, dataType %d, bitsPerPixel %d, "
                "palette entries %zu, file size %u\n",
                block.width, block.height, block.xResolution, block.yResolution, block.dataType,
                block.bitsPerPixel, facts.paletteEntries, (unsigned)block.fileSize);
    std::printf("  Layout    version %u, bytesPerLine %u, palettePos %d, dataOffset %u, "
                "paletteCount %u, planes %u, pcxType %d, bitsPerPlane %u\n",
                layout.version, layout.bytesPerLine, layout.palettePos, layout.dataOffset,
                layout.paletteCount, layout.planes, layout.pcxType, layout.bitsPerPlane);
}

}  // namespace

// Parses the options, loads the module once and takes the files in order. A failing file changes
// the exit status but doesn't stop the loop. Text is printed file by file, while JSON is gathered
// in the writer and printed as one document at the end.
int RunInfo(int argc, char **argv)
{
    SharedOptions options = ToolDefaults();
    bool json = false;
    ParsedCommandLine line;
    int code = ParseCommandLine("info", argc, argv, {{"--json", OptionValue::None, SetFlag(&json)}},
                                &options, &line);
    // Looked at before the code, so that a request for help prints it and ends with success
    // whatever the parser returned.
    if (line.help) {
        std::fputs(infoHelp, stdout);
        return exitSuccess;
    }
    // A code of 0 or more is an exit status to end with; a negative one means carry on.
    if (code >= 0)
        return code;
    const std::vector<std::string> &files = line.files;
    if (files.empty())
        return UsageError("info", "no file given");

    PcxModule module;
    if (!LoadToolModule(options, &module))
        return exitFileFailed;

    // Only ever changed to exitFileFailed, so a later good file can't hide an earlier failure.
    int status = exitSuccess;
    JsonWriter writer;
    if (json)
        writer.beginArray();
    for (size_t i = 0; i < files.size(); ++i) {
        // Standard input is copied to a scratch file first: the module seeks.
        InputFile input;
        // The input lives until the end of this turn of the loop, so its scratch file is still
        // held while Inspect reads it.
        std::string error;
        FileFacts facts;
        if (files[i] != "-")
            facts = Inspect(module, files[i].c_str());
        else if (input.Open("-", false, &error))
            facts = Inspect(module, input.path().c_str());
        else
            facts.failure = error;
        // Replaces the scratch file's path for standard input, and fills in the name when the
        // input could not be opened and Inspect never ran.
        facts.path = files[i];
        if (Failed(facts)) {
            status = exitFileFailed;
            // Goes out in JSON mode too, beside the error object in the array.
            PrintFileReports(files[i].c_str(), facts.reports, facts.failure);
        }
        if (json) {
            WriteJson(writer, facts);
        } else if (!Failed(facts)) {
            if (i > 0)
                std::printf("\n");
            PrintText(facts);
        }
    }
    if (json) {
        writer.endArray();
        std::printf("%s\n", writer.text().c_str());
    }
    UnloadPcxModule(&module);
    return status;
}
