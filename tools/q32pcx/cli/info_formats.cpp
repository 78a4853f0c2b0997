// q32pcx info for the formats other than PCX and DCX.
#include "tools/q32pcx/files/file_position.h"
#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/cli/info_formats.h"

#include <cstdio>
#include <memory>

#include "tools/q32pcx/convert/convert_inputs.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/formats/format_io.h"
#include "tools/q32pcx/image/image_io.h"
#include "tools/q32pcx/files/input_source.h"
#include "tools/q32pcx/files/open_file.h"

namespace {

// page is 0 for a file of one page, and info has meaning only while error is empty.
struct PageFacts {
    int page = 0, pages = 1;
    ImageInfo info;
    std::string error;
};

// Bits a pixel as the file holds them: 16-bit samples are read as they are.
int Bits(PixelForm form)
{
    // RowBytes counts whole bytes, so a bilevel pixel, which is less than one, is answered apart.
    return form == PixelForm::Bilevel ? 1 : (int)RowBytes(form, 1) * 8;
}

std::unique_ptr<RowReader> OpenReader(const std::string &path, Format format, int page,
                                      FileFailure *failure)
{
    // The PNG reader opens the path itself; the other readers are handed an open stream.
    if (format == Format::Png)
        return OpenPngReader(path.c_str(), failure);
    FILE *file = InputSource::OfPath(path).TakeStream(failure);
    if (!file) {
        // Why it cannot be opened is told for a PNM file; for the others, only that.
        if (format != Format::Pnm)
            FailInput(failure, "cannot open the file");
        return nullptr;
    }
    if (format == Format::Pnm)
        return OpenPnmFile(file, -1, failure);
    ReadRequest request;
    // A page of 0, the mark of a file with one page, asks for the first.
    request.page = page ? page : 1;
    return OpenFormatReader(format, file, request, failure);
}

// The reader of path's page; memory that runs out is the file's failure, as in a
// conversion.
std::unique_ptr<RowReader> OpenAny(const std::string &path, Format format, int page,
                                   FileFailure *failure)
{
    std::unique_ptr<RowReader> reader;
    // ConvertGuarded runs this and passes on where the failure goes. The reader is returned
    // through the captured variable and stays null if opening failed.
    auto open = [&](FileFailure *into) {
        reader = OpenReader(path, format, page, into);
        return reader != nullptr;
    };
    ConvertGuarded(open, failure);
    return reader;
}

void WriteJson(JsonWriter *json, const std::string &name, Format format, const PageFacts &facts)
{
    json->beginObject();
    json->key("file"), json->value(name);
    json->key("format"), json->value(FormatName(format));
    // "page" is written only for a file of several pages, "pages" for each file.
    if (facts.page)
        json->key("page"), json->number(facts.page);
    json->key("pages"), json->number(facts.pages);
    if (facts.error.empty()) {
        const ImageInfo &info = facts.info;
        json->key("width"), json->number(info.width);
        json->key("height"), json->number(info.height);
        json->key("type"), json->value(PixelFormName(info.form));
        json->key("bits"), json->number(Bits(info.form));
        if (info.form == PixelForm::Indexed8)
            json->key("paletteEntries"), json->number(info.paletteCount);
        json->key("dpi");
        if (info.xResolution > 0 && info.yResolution > 0) {
            json->beginArray();
            // Resolutions are held as dpi times 10000, and adding 5000 rounds to the nearest:
            // 959866 gives 964866 / 10000 = 96.
            json->number((info.xResolution + 5000) / 10000);
            json->number((info.yResolution + 5000) / 10000);
            json->endArray();
        } else {
            json->null();
        }
    } else {
        json->key("error");
        json->beginObject();
        json->key("text"), json->value(facts.error);
        json->endObject();
    }
    json->endObject();
}

void PrintText(const std::string &name, Format format, const PageFacts &facts)
{
    const ImageInfo &info = facts.info;
    if (facts.page)
        PrintOut("%s, page %d of %d\n", name.c_str(), facts.page, facts.pages);
    else
        PrintOut("%s\n", name.c_str());
    PrintOut("  %s, %d x %d pixels, %s (%d bits a pixel", FormatName(format), info.width, info.height,
                PixelFormName(info.form), Bits(info.form));
    if (info.form == PixelForm::Indexed8)
        PrintOut(", %d palette entries", info.paletteCount);
    PrintOut(")");
    if (info.xResolution > 0 && info.yResolution > 0)
        PrintOut(", %lld x %lld dpi", (long long)((info.xResolution + 5000) / 10000),
                    (long long)((info.yResolution + 5000) / 10000));
    PrintOut("\n");
}

}  // namespace

// Reads only the head of the file. One that cannot be opened is Unknown, which RunInfo hands on to
// the module rather than to the readers here.
Format ProbeImageFormat(const std::string &path, const std::string &name)
{
    unsigned char head[formatHeadBytes] = {};
    size_t got = 0;
    FILE *file = OpenForReading(path.c_str());
    if (!file)
        return Format::Unknown;
    // A file shorter than the buffer is no error: got tells how many bytes of head were really
    // read.
    got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return FormatOfNamedContent(name, head, got);
}

namespace {

// --brief's words for the form a reader delivers, as a PCX output of it would be typed.
std::string BriefType(const ImageInfo &info)
{
    switch (info.form) {
    case PixelForm::Bilevel: return "blackwhite";
    case PixelForm::Gray8:
    // The type is that of a PCX output, so 16-bit gray is named gray256 too, while Bits still
    // tells the depth in the file.
    case PixelForm::Gray16: return "gray256";
    case PixelForm::Indexed8: return "indexed" + std::to_string(info.paletteCount);
    default: return "truecolor24";
    }
}

// "scan.tif[2]: TIFF 640x480 indexed256 8-bit 96 dpi 123456 bytes".
std::string BriefImageLine(const std::string &name, Format format, const PageFacts &facts,
                           int64_t fileSize)
{
    const ImageInfo &info = facts.info;
    std::string line = name;
    // Appended a piece at a time: GCC 12 at -O2 takes "literal" + std::string for an
    // overlapping copy (-Wrestrict).
    if (facts.page) {
        line += '[';
        line += std::to_string(facts.page);
        line += ']';
    }
    line += ": ";
    line += FormatName(format);
    line += ' ';
    line += std::to_string(info.width);
    line += 'x';
    line += std::to_string(info.height);
    line += ' ';
    line += BriefType(info);
    line += ' ';
    line += std::to_string(Bits(info.form));
    line += "-bit";
    // Rounded before the test, so a resolution under half a dpi counts as 0, and with both at 0
    // the part is left out.
    long long xDpi = (info.xResolution + 5000) / 10000, yDpi = (info.yResolution + 5000) / 10000;
    if (xDpi > 0 || yDpi > 0) {
        line += ' ';
        line += std::to_string(xDpi);
        // Equal values are written once: 96 and 96 give "96 dpi", 200 and 100 give "200x100 dpi".
        if (xDpi != yDpi) {
            line += 'x';
            line += std::to_string(yDpi);
        }
        line += " dpi";
    }
    // SizeOfFile's -1 leaves the size out; an empty file would still show "0 bytes".
    if (fileSize >= 0) {
        line += ' ';
        line += std::to_string(fileSize);
        line += " bytes";
    }
    return line;
}

int64_t SizeOfFile(const std::string &path)
{
    FILE *file = OpenForReading(path.c_str());
    if (!file)
        return -1;
    // The position after seeking to the end is the size; a stream that cannot seek gives -1.
    int64_t size = SeekStream(file, 0, SEEK_END) ? StreamPosition(file) : -1;
    std::fclose(file);
    return size;
}

}  // namespace

// Describes the pages one by one, each with a reader of its own. A failed page clears the result
// but does not stop the next ones. With json given, the records go into the caller's open array.
bool DescribeImageFile(const std::string &path, const std::string &name, Format format, JsonWriter *json,
                       int *printed, bool brief)
{
    int pages = FramePageCount(path, format);
    bool sound = true;
    PageFacts facts;
    // A file whose pages cannot be counted is treated as one page with an error, so that it still
    // gets its one message or record.
    if (pages < 1) {
        pages = 1;
        FileFailure unread;
        // Opened only for the reason it gives; the reader is dropped at once. If no reason comes
        // back, the general text below stands in.
        OpenAny(path, format, 1, &unread);  // says why
        facts.error = unread.message;
        if (facts.error.empty())
            facts.error = "the file cannot be read";
    }
    facts.pages = pages;
    for (int page = 1; page <= pages; ++page) {
        facts.page = pages > 1 ? page : 0;
        // An error found while counting is not looked for again on page 1. Later pages are opened
        // whatever became of the one before.
        if (facts.error.empty() || page > 1) {
            FileFailure unread;
            std::unique_ptr<RowReader> reader = OpenAny(path, format, page, &unread);
            // Overwrites the error of the page before, so that it does not stick to this one.
            facts.error = unread.message;
            if (reader)
                facts.info = reader->info();
        }
        if (brief) {
            if (!facts.error.empty()) {
                sound = false;
                std::string where;
                if (facts.page) {
                    where += '[';
                    where += std::to_string(page);
                    where += ']';
                }
                std::fprintf(stderr, "%s%s: error: %s\n", name.c_str(), where.c_str(), facts.error.c_str());
            } else {
                // The size is that of the whole file and is repeated on the line of each page.
                PrintOut("%s\n", BriefImageLine(name, format, facts, SizeOfFile(path)).c_str());
            }
            continue;
        }
        if (!facts.error.empty()) {
            sound = false;
            std::fprintf(stderr, "q32pcx: %s%s: %s\n", name.c_str(),
                         facts.page ? (", page " + std::to_string(page)).c_str() : "", facts.error.c_str());
        }
        // A failed page still gets its JSON record, with the error in place of the measures; as
        // text it has only the message on stderr.
        if (json)
            WriteJson(json, name, format, facts);
        else if (facts.error.empty()) {
            // The counter belongs to the caller, so the empty line also separates this file from
            // those described before it.
            if ((*printed)++ > 0)
                PrintOut("\n");
            PrintText(name, format, facts);
        }
    }
    return sound;
}
