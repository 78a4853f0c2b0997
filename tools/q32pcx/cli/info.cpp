// q32pcx info: identifies each file with the module and prints what the module's
// properties dialog shows of it, the block's numbers and the PCX layout.
#include <cstdio>
#include <cstring>

#include "tools/q32pcx/formats/pcx/dcx_input.h"
#include "resources/ids.h"
#include "tools/q32pcx/cli/brief.h"
#include "tools/q32pcx/cli/dialog_fields.h"
#include "tools/q32pcx/cli/info_formats.h"
#include "tools/q32pcx/cli/json.h"
#include "tools/q32pcx/cli/json_records.h"
#include "tools/q32pcx/cli/module_load.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/usage.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/formats/input_file.h"
#include "tools/q32pcx/formats/pcx/dcx_input.h"

namespace {

// What the module said about one file.
struct FileFacts {
    InputImage input;
    std::string path;  // as messages name it
    // The output functions read block only when this is true.
    bool accepted = false;
    FileData block{};
    size_t paletteEntries = 0;
    bool dialogShown = false;
    bool dialogLeftOut = false;  // no window can be created here
    HostDialogView dialog;
    std::vector<HostReport> reports;
    // Also set by CheckDecoding when the read pass stops early, even if the module left reports.
    std::string failure;  // when the module said nothing: why the file failed
    bool checked = false;  // read through (--check)
    bool decodedAll = false;
    int decodedLines = 0;
};

// The read pass of --check: the lines the module hands over before it ends.
void CheckDecoding(const PcxModule &module, const HostImage &image, FileFacts *facts)
{
    // The sink only counts; the bytes of the lines are dropped.
    HostLineSink count = [&](INT, const BYTE *, INT, DWORD) -> INT {
        ++facts->decodedLines;
        return 1;
    };
    INT result = HostReadLines(module, image, count);
    facts->checked = true;
    // Success is the module's own result, not a comparison of the count with the height; the count
    // serves the messages and the output.
    facts->decodedAll = result > 0;
    if (!facts->decodedAll)
        facts->failure = "the module decodes " + std::to_string(facts->decodedLines) + " of " +
                         std::to_string(facts->block.height) + " lines";
}

// Whether this process can create the dialog's window, asked once.
bool WindowsAvailable()
{
    // A local static is initialised on the first call, and later calls return the stored answer.
    static const bool available = HostWindowsAvailable();
    return available;
}

// Collects everything about one image before anything is printed: identification, the block's
// copy, the dialog's texts, then the read pass if asked for. A failed step is recorded in the
// facts, and Failed judges them afterwards.
FileFacts Inspect(const PcxModule &module, const InputImage &input, bool check)
{
    FileFacts facts;
    facts.input = input;
    facts.path = input.label();
    // Empties what earlier work left behind, so that the reports taken below belong to this image
    // alone.
    HostTakeReports();
    HostImage image;
    FileFailure unidentified;
    if (!IdentifyInputImage(module, input, &image, &unidentified)) {
        facts.reports = HostTakeReports();
        facts.failure = unidentified.message;
        return facts;
    }
    facts.accepted = HostCopyFileData(image.fileData, &facts.block);
    facts.paletteEntries = HostPaletteEntries(facts.block.palette).size();
    if (WindowsAvailable())
        facts.dialogShown = ReadPropertiesDialog(module, image.fileData, &facts.dialog);
    else
        facts.dialogLeftOut = true;
    // An image whose block could not be copied is not read through, so checked stays false for it.
    if (check && facts.accepted)
        CheckDecoding(module, image, &facts);
    // The dialog and the read pass both use the image, so it is released after them. The reports
    // are taken last, to include those of every step above.
    HostReleaseImage(&image);
    facts.reports = HostTakeReports();
    // A failure CheckDecoding has already recorded is kept, being the more precise one.
    if (!facts.dialogShown && !facts.dialogLeftOut && facts.failure.empty())
        facts.failure = "the module showed no properties dialog";
    return facts;
}

// A dialog left out for want of a window is no failure, and neither is a read pass that was not
// asked for. A dialog the module did not show is one.
bool Failed(const FileFacts &facts)
{
    return !facts.accepted || !(facts.dialogShown || facts.dialogLeftOut) ||
           (facts.checked && !facts.decodedAll);
}

void WriteJson(JsonWriter &json, const FileFacts &facts)
{
    json.beginObject();
    json.key("file"), json.value(facts.input.name);
    // A page of 0 stands for an image without a page number, which gets neither key.
    if (facts.input.page) {
        json.key("page"), json.number(facts.input.page);
        json.key("pages"), json.number(facts.input.pages);
    }
    if (facts.accepted) {
        const FileData &block = facts.block;
        WriteBlockFields(json, block, true);
        json.key("readable"), json.number(block.readable);
        json.key("paletteEntries"), json.number((int64_t)facts.paletteEntries);
        WriteLayout(json, block.layout);
        if (facts.checked)
            json.key("decodedLines"), json.number(facts.decodedLines);
    }
    if (facts.dialogShown) {
        json.key("dialog");
        json.beginObject();
        json.key("caption"), json.value(facts.dialog.caption);
        // Values whose id has no key in DialogFieldKey are left out; id 122 is written as "width".
        for (const DialogField &field : DialogFields(facts.dialog))
            if (const char *key = DialogFieldKey(field.id))
                json.key(key), json.value(field.text);
        json.endObject();
    } else if (facts.dialogLeftOut) {
        // null says that no window could be created; when the module itself showed no dialog, the
        // key is absent.
        json.key("dialog"), json.null();
    }
    if (Failed(facts)) {
        json.key("error");
        // The report that decided the failure is written if there is one. Otherwise an object with
        // context and message null carries the tool's own text, so a reader of the JSON finds an
        // error object in both cases.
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
        for (const HostReport &report : facts.reports)
            WriteReport(json, report);
        json.endArray();
    }
    json.endObject();
}

void PrintText(const FileFacts &facts)
{
    if (facts.input.page)
        PrintOut("%s, page %d of %d\n", facts.input.name.c_str(), facts.input.page,
                 facts.input.pages);
    else
        PrintOut("%s\n", facts.path.c_str());
    std::string group;
    for (const DialogField &field : DialogFields(facts.dialog)) {
        // The heading is printed when the group changes, so consecutive values of one group share
        // it.
        if (field.group != group) {
            group = field.group;
            PrintOut("  %s\n", group.c_str());
        }
        // Pads the label to 16 columns. "Données :" is 9 code points but 10 bytes, so it gets 16 -
        // 9 = 7 blanks; counting bytes would shift the value by one column.
        PrintOut("    %s%*s%s\n", field.label.c_str(), (int)(16 - DisplayWidth(field.label)),
                 "", field.text.c_str());
    }
    const FileData &block = facts.block;
    const PcxLayout &layout = block.layout;
    PrintOut("  Block     %d x %d, resolution %d x %d, dataType %d, bitsPerPixel %d, "
             "palette entries %zu, file size %u\n",
             block.width, block.height, block.xResolution, block.yResolution, block.dataType,
             block.bitsPerPixel, facts.paletteEntries, (unsigned)block.fileSize);
    PrintOut("  Layout    version %u, bytesPerLine %u, palettePos %d, dataOffset %u, "
             "paletteCount %u, planes %u, pcxType %d, bitsPerPlane %u\n",
             layout.version, layout.bytesPerLine, layout.palettePos, layout.dataOffset,
             layout.paletteCount, layout.planes, layout.pcxType, layout.bitsPerPlane);
    if (facts.checked)
        PrintOut("  Decoded   %d of %d lines\n", facts.decodedLines, block.height);
}

// --brief: one line on stdout for an image described, one on stderr for one turned
// down, "bad.pcx: error: not a PCX file the module can read (821/1/1)". False for that.
bool PrintBrief(const FileFacts &facts)
{
    if (Failed(facts)) {
        const HostReport *deciding = DecidingReport(facts.reports);
        std::string why = deciding ? EnglishReport(*deciding, "") : facts.failure;
        if (deciding) {
            // The advice in parentheses gives way to the context, as one line has room for.
            size_t advice = why.find(" (");
            if (advice != std::string::npos)
                why.erase(advice);
            why += " (" + deciding->context() + ")";
        }
        std::fprintf(stderr, "%s: error: %s\n", BriefName(facts.input).c_str(), why.c_str());
        return false;
    }
    // Stays empty when the dialog was left out, as there are then no fields to take it from.
    std::string compression;
    for (const DialogField &field : DialogFields(facts.dialog))
        if (field.id == IDC_COMPRESSION)
            compression = field.text;
    PrintOut("%s\n", BriefLine(facts.input, facts.block, compression).c_str());
    return true;
}

// The images of a file given to info: standard input copied to a scratch file first
// (the module seeks), a DCX file's pages. A file that fails before that gives one image
// with why; a DCX table damaged as a whole is told on stderr, and *sound is cleared.
std::vector<InputImage> FileImages(const std::string &name, InputFile *input, bool *sound)
{
    std::vector<InputImage> images;
    // Skipped for an input that is already open: RunInfo opens standard input itself, to learn its
    // format, before it calls this.
    if (name == "-" && input->path().empty()) {
        FileFailure unopened;
        if (!input->Open("-", false, &unopened)) {
            InputImage failed;
            failed.name = name;
            failed.error = unopened.message;
            return {failed};
        }
        if (!input->note().empty())
            TellFailure(name, input->note());
    }
    FileFailure damaged;
    // Standard input is read from the scratch file's path but keeps the name "-" for messages.
    // After a damaged table, the images listed so far are still returned and described.
    if (!ListInputImages(name == "-" ? input->path() : name, name, &images, &damaged)) {
        TellFailure(name, damaged.message);
        *sound = false;
    }
    return images;
}

}  // namespace

int RunInfo(int argc, char **argv)
{
    SharedOptions options = ToolDefaults();
    bool json = false, check = false, brief = false;
    ParsedCommandLine line;
    CommandEnd code = ParseCommandLine("info", argc, argv,
                                       {{OptionId::Json, SetFlag(&json)},
                                        {OptionId::Check, SetFlag(&check)},
                                        {OptionId::Brief, SetFlag(&brief)}},
                                       &options, &line);
    // Tests whether there is an exit code, not its value, so a code of 0 ends the command here
    // too.
    if (code)
        return *code;
    const std::vector<std::string> &files = line.files;
    if (files.empty())
        return UsageError("info", "no file given");

    ToolModule loaded;
    // Loaded once for all files and before the first is looked at; without the module even the
    // formats the tool reads itself are not described.
    if (!loaded.Load(options))
        return exitFileFailed;
    const PcxModule &module = loaded.get();
    // Ended by a signal (Ctrl-C on Windows) as convert is: with the status a shell gives.
    RemoveTemporaryOnSignals();

    bool sound = true, leftOutNoted = false;
    int printed = 0;
    // Gathers the whole array and is printed after the last file, so stdout gets one JSON value
    // however many files are named.
    JsonWriter writer;
    if (json)
        writer.beginArray();
    for (const std::string &name : files) {
        // Declared inside the loop, so each name starts afresh, and kept until its images are
        // inspected, since those of standard input are listed from input.path().
        InputFile input;
        // The formats the tool reads itself are described by their readers.
        // Standard input is opened once: a failure to open it is that input's failure.
        FileFailure unopened;
        bool openFailed = name == "-" && !input.Open("-", false, &unopened);
        if (!input.note().empty())
            TellFailure(name, input.note());
        // A named file is probed from its first bytes, while standard input has its format from
        // Open. Unknown goes on to the module below, which then decides about the file.
        Format format = name != "-" ? ProbeImageFormat(name, name)
                        : openFailed ? Format::Unknown
                                     : input.format();
        if (format != Format::Unknown && format != Format::Pcx && format != Format::Dcx) {
            // Takes the same writer and the same printed counter as the loop below, so both kinds
            // of file share one array and one spacing.
            if (!DescribeImageFile(name == "-" ? input.path() : name, name, format, json ? &writer : nullptr,
                                   &printed, brief))
                sound = false;
            continue;
        }
        std::vector<InputImage> images;
        // A failed open becomes an image that carries the error, so it passes through the same
        // brief, text or JSON output as the others.
        if (openFailed) {
            InputImage failed;
            failed.name = name;
            failed.error = unopened.message;
            images.push_back(failed);
        } else {
            images = FileImages(name, &input, &sound);
        }
        for (const InputImage &image : images) {
            FileFacts facts = Inspect(module, image, check);
            if (brief) {
                // PrintBrief stands first because && would skip it once sound is false, and later
                // files would get no line.
                sound = PrintBrief(facts) && sound;
                continue;
            }
            // Told once for the whole run, however many images lack their dialog.
            if (facts.dialogLeftOut && !leftOutNoted) {
                leftOutNoted = true;
                std::fprintf(stderr, "q32pcx info: no window can be created here (no display or "
                                     "desktop): the properties dialog's texts are left out\n");
            }
            if (Failed(facts)) {
                sound = false;
                std::string hint;
                // With 100 of 480 lines decoded, the hint reads "100 of 480 lines read; convert
                // --partial writes them".
                if (facts.checked && !facts.decodedAll)
                    hint = std::to_string(facts.decodedLines) + " of " +
                           std::to_string(facts.block.height) +
                           " lines read; convert --partial writes them";
                PrintFileReports(facts.path.c_str(), facts.reports, facts.failure, hint);
                if (!facts.reports.empty() && facts.checked && !facts.decodedAll)
                    TellFailure(facts.path, facts.failure);
            }
            // JSON records failed images as well. As text, an image that only failed its read pass
            // is still described, since its block and dialog are known.
            if (json) {
                WriteJson(writer, facts);
            } else if (facts.accepted && (facts.dialogShown || facts.dialogLeftOut)) {
                if (printed++ > 0)
                    PrintOut("\n");
                PrintText(facts);
            }
        }
    }
    if (json) {
        writer.endArray();
        PrintOut("%s\n", writer.text().c_str());
    }
    return sound ? exitSuccess : exitFileFailed;
}
