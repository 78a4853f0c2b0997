// Writing a PCX file of a chosen type through the module, into memory. The source's
// rows are held whole (there are no threads to run the module's read beside its write),
// then planned as the tool plans a conversion: the type must hold every colour, counted
// when the source's form alone does not tell.
#include <cstring>
#include <memory>

#include "platform/posix/hooks.h"
#include "tools/q32pcx/convert/convert_census.h"
#include "web/api/json_out.h"
#include "web/api/limits.h"
#include "web/api/linked_module.h"
#include "web/api/rows.h"
#include "web/api/web_api.h"

namespace {

std::vector<uint8_t> output;

struct Source {
    ImageInfo info;
    std::vector<uint8_t> rows;  // every row, RowBytes(info) bytes each
    const uint8_t *row(int y) const { return rows.data() + (size_t)y * RowBytes(info); }
};

// The rows in the target's form, and the palette it names.
struct Plan {
    ImageInfo target;
    std::unique_ptr<ColourCensus> census;
    std::unique_ptr<RowTransform> transform;
};

// The tool's refusals speak of the tool; here the page is the one that never reduces.
std::string PageRefusal(std::string text)
{
    size_t at = text.find("the tool never");
    if (at != std::string::npos)
        text.replace(at, 8, "the page");
    return text;
}

bool PlanWrite(const Source &source, Target target, Plan *plan, FileFailure *refusal)
{
    if (PlanTarget(source.info, target, &plan->target, refusal)) {
        plan->transform = std::make_unique<RowConverter>(source.info, plan->target);
        return true;
    }
    if (!TargetMayFitPixels(source.info, target))
        return false;
    plan->census = std::make_unique<ColourCensus>(source.info);
    for (int y = 0; y < source.info.height && plan->census->Add(source.row(y)); ++y) {
    }
    if (!PlanFromCensus(source.info, target, *plan->census, &plan->target, refusal))
        return false;
    plan->transform = std::make_unique<CensusMapper>(source.info, plan->target, *plan->census);
    return true;
}

// A copy of the module's reports as the answer's failure.
const char *WriteThroughModule(const Source &source, const Plan &plan, int dataType)
{
    const ImageInfo &info = plan.target;
    DWORD palette = 0;
    if (info.form == PixelForm::Indexed8) {
        std::vector<PALETTEENTRY> entries(info.paletteCount);
        for (int i = 0; i < info.paletteCount; ++i)
            entries[i] = {info.palette[3 * i], info.palette[3 * i + 1], info.palette[3 * i + 2], 0};
        palette = HostCreatePalette(entries);
        if (!palette)
            return FailureAnswer({}, "cannot create the palette");
    }
    // No resolution in the source: the 72 dpi of the screen, as the tool writes; the
    // header holds whole dots per inch in 16 bits.
    const int64_t limit = 65535 * 10000;
    auto resolution = [&](int64_t value) {
        return (INT)(value > 0 ? (value > limit ? limit : value) : 720000);
    };
    HGLOBAL fileData = HostNewFileData(info.width, info.height, resolution(info.xResolution),
                                       resolution(info.yResolution), dataType, palette);
    if (!fileData) {
        HostDeletePalette(palette);
        return FailureAnswer({}, "no memory for the block", webMemoryMessage);
    }
    HFILE file = HostMemoryFileOf(nullptr, 0);
    // The module pads 8-bit and 1-bit lines in place, to the file's even byte count.
    std::vector<uint8_t> line(RowBytes(PixelForm::Rgb24, info.width) + 16);
    HostLineProvider provider = [&](INT index, INT, DWORD, const void **out) -> INT_PTR {
        if (index < 0 || index >= info.height)
            return 0;
        plan.transform->Convert(source.row(index), line.data());
        *out = line.data();
        return 1;
    };
    HostTakeReports();
    INT result = file == HFILE_ERROR ? 0 : HostWriteLines(LinkedModule(), file, fileData, provider);
    std::vector<HostReport> reports = HostTakeReports();
    HostFreeFileData(fileData);
    if (result != 1) {
        HostCloseFile(file);
        return FailureAnswer(reports, "the module ended the write with " + std::to_string(result));
    }
    const uint8_t *bytes = (const uint8_t *)PlatformMemoryFileData(file);
    output.assign(bytes, bytes + PlatformMemoryFileSize(file));
    HostCloseFile(file);
    JsonWriter json;
    json.beginObject();
    json.key("ok"), json.boolean(true);
    json.key("size"), json.number((int64_t)output.size());
    json.key("dataType"), json.number(dataType);
    WriteReports(json, reports);
    json.endObject();
    return Answer(json);
}

const char *Write(const Source &source, const char *typeName)
{
    Target target;
    if (!PcxTargetByName(typeName ? typeName : "", &target))
        return FailureAnswer({}, std::string("no PCX type is called ") + (typeName ? typeName : ""));
    Plan plan;
    FileFailure refusal;
    if (!PlanWrite(source, target, &plan, &refusal))
        return FailureAnswer({}, PageRefusal(refusal.message));
    return WriteThroughModule(source, plan, TargetDataType(target));
}

bool TooLarge(int64_t width, int64_t height)
{
    return width < 1 || height < 1 || (uint64_t)width * (uint64_t)height > webMaxPixels;
}

}  // namespace

const char *q32_write_pcx(const uint8_t *data, uint32_t size, const char *typeName)
{
    output.clear();
    HostTakeReports();
    HostImage image;
    std::string why;
    HFILE file = HostMemoryFileOf(data, size);
    if (file == HFILE_ERROR)
        return FailureAnswer({}, "the file does not fit the page's memory", webMemoryMessage);
    if (!HostIdentifyOpenFile(LinkedModule(), file, "", &image, &why))
        return FailureAnswer(HostTakeReports(), why);
    FileData block;
    Source source;
    HostCopyFileData(image.fileData, &block);
    const char *failed = nullptr;
    int lines = 0;
    std::vector<HostReport> reports;
    if (!DescribeSource(block, &source.info, &why))
        failed = FailureAnswer({}, why);
    else if (TooLarge(source.info.width, source.info.height))
        failed = FailureAnswer({}, "the image is larger than the page holds", webMemoryMessage);
    if (!failed) {
        size_t rowBytes = RowBytes(source.info);
        source.rows.resize(rowBytes * (size_t)source.info.height);
        if (!ReadSourceRows(image, source.info, [&](int y, const uint8_t *row) {
                std::memcpy(source.rows.data() + (size_t)y * rowBytes, row, rowBytes);
            }, &lines, &reports))
            failed = FailureAnswer(reports, "the module decodes " + std::to_string(lines) + " of " +
                                                std::to_string(source.info.height) + " lines");
    }
    HostReleaseImage(&image);
    return failed ? failed : Write(source, typeName);
}

const char *q32_write_rgba(const uint8_t *rgba, int width, int height, const char *typeName)
{
    output.clear();
    if (TooLarge(width, height))
        return FailureAnswer({}, "the image is larger than the page holds", webMemoryMessage);
    Source source;
    source.info.width = width;
    source.info.height = height;
    source.info.form = PixelForm::Rgb24;
    size_t pixels = (size_t)width * (size_t)height;
    source.rows.resize(3 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        if (rgba[4 * i + 3] != 255)
            return FailureAnswer({}, "the image has transparent pixels, which PCX does not hold");
        std::memcpy(&source.rows[3 * i], rgba + 4 * i, 3);
    }
    return Write(source, typeName);
}

const uint8_t *q32_output(void)
{
    return output.data();
}

uint32_t q32_output_size(void)
{
    return (uint32_t)output.size();
}
