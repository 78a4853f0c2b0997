// q32pcx convert: PCX ↔ PNG / PPM / PGM / PBM, and PCX → PCX, one row at a time.
// Every PCX byte is read or written by the module; the tool only moves rows between
// the module's line callbacks and the other formats' row readers and writers.
#include "tools/q32pcx/convert/convert.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/q32pcx/convert/convert_census.h"
#include "tools/q32pcx/convert/convert_reduce.h"
#include "tools/q32pcx/convert/convert_rows.h"
#include "tools/q32pcx/formats/pcx/dcx_output.h"
#include "tools/q32pcx/image/image_io.h"
#include "tools/q32pcx/formats/input_file.h"
#include "tools/q32pcx/files/open_file.h"
#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/formats/pcx/pcx_io.h"
#include "tools/q32pcx/batch/progress.h"
#include "tools/q32pcx/convert/quantize.h"

namespace {

// ---- one conversion --------------------------------------------------------------------------

Target OutputTarget(Format format, const ConvertSettings &settings, const ImageInfo &source)
{
    switch (format) {
    case Format::Pcx:
        return settings.typeGiven ? settings.pcxType : AutomaticPcxTarget(source);
    case Format::Ppm:
        return Target::Ppm;
    case Format::Pgm:
        return Target::Pgm;
    case Format::Pbm:
        return Target::Pbm;
    default:
        return Target::PngSame;
    }
}

std::unique_ptr<RowWriter> CreateWriter(Format format, FILE *file, const ImageInfo &target,
                                        const ConvertSettings &settings, std::string *error)
{
    switch (format) {
    case Format::Ppm:
        return CreatePnmWriter(file, PnmKind::Ppm, target, error);
    case Format::Pgm:
        return CreatePnmWriter(file, PnmKind::Pgm, target, error);
    case Format::Pbm:
        return CreatePnmWriter(file, PnmKind::Pbm, target, error);
    case Format::Png:
        return CreatePngWriter(file, target, error, settings.pngCompression);
    default:
        std::fclose(file);
        *error = "this build cannot write the format";
        return nullptr;
    }
}

class Conversion {
public:
    Conversion(const PcxModule &module, ConvertSource &source, const std::string &out,
               Format outFormat, const ConvertSettings &settings)
        : module_(module), input_(source), out_(out), outFormat_(outFormat),
          settings_(settings), label_(source.image.label()), inFormat_(source.format()) {}

    // True when the output is complete under its final name (with --partial, false
    // with failure->partialLines set when it holds what the module handed over).
    bool Run(FileFailure *failure, const OutputLook *look);
    // Opens the input and plans the conversion: what Run and WritePage start with.
    bool Prepare(FileFailure *failure);
    // After Prepare: the input as one PCX page written by the module into a scratch
    // file of its own, left in *page.
    bool WritePage(HFILE *page, FileFailure *failure);
    // Opens the input and hands its rows over as RGB: what ReadRgbRows does.
    bool ReadRgb(const std::function<bool(const ImageInfo &info)> &start,
                 const std::function<bool(const uint8_t *row)> &onRow, FileFailure *failure);

private:
    bool OpenInput(FileFailure *failure);
    bool Salvageable() const;
    void StartSalvage(FileFailure *failure);
    bool EndSalvage(FileFailure *failure);
    bool ForEachRow(const std::function<bool(const uint8_t *row)> &onRow, FileFailure *failure);
    bool CountColours(FileFailure *failure);
    bool Plan(FileFailure *failure);
    bool PlanReduced(FileFailure *failure);
    bool ChooseColours(Palette *palette, FileFailure *failure);
    bool ToPcx(HFILE file, FileFailure *failure);
    bool ToImageFile(FILE *file, FileFailure *failure);
    bool LookUpBehind() const;

    const PcxModule &module_;
    ConvertSource &input_;
    const std::string &out_;
    Format outFormat_;
    const ConvertSettings &settings_;
    std::string label_;
    Format inFormat_;
    PcxSource pcx_;
    FileFailure readFailure_;  // a PCX input's, filled by its reader until that ends
    std::unique_ptr<RowReader> reader_;
    ImageInfo source_, target_;
    int dataType_ = 0;
    std::unique_ptr<ColourCensus> census_;
    std::unique_ptr<RowTransform> transform_;
    int rowsRead_ = 0;               // rows the input gave in the current pass
    bool moduleReadFailed_ = false;  // the module ended the current pass early
    FileFailure salvaged_;           // with --partial: why the read stopped, and where
};

bool Conversion::OpenInput(FileFailure *failure)
{
    reader_.reset();
    HostReleaseImage(&pcx_.image);
    rowsRead_ = 0;
    moduleReadFailed_ = false;
    // The input as opened to find its format, for the first pass only; a small one as
    // the bytes read then.
    int opened = input_.image.page ? -1 : input_.file->TakeDescriptor();
    const std::vector<uint8_t> *contents = opened < 0 ? nullptr : input_.file->contents();
    if (inFormat_ == Format::Pcx) {
        HFILE file = opened < 0 ? HFILE_ERROR : (HFILE)opened;
        int64_t size = input_.file->size();
        HFILE memory = contents ? HostMemoryFileOf(contents->data(), contents->size())
                                : HFILE_ERROR;
        if (memory != HFILE_ERROR) {
            HostCloseFile(file);
            file = memory;
            size = -1;  // in memory already
        }
        if (!OpenPcxSource(module_, input_.image, &pcx_, failure, file, size))
            return false;
        source_ = pcx_.info;
        return true;
    }
    std::string error;
    if (inFormat_ == Format::Png) {
        reader_ = OpenPngReader(input_.file->path().c_str(), &error, settings_.reduce.depth8);
        CloseDescriptor(opened);
    } else {
        FILE *stream = input_.file->TakeStream();
        FILE *file = contents ? OpenBytes(contents->data(), contents->size()) : nullptr;
        if (file)
            CloseDescriptor(opened);
        else if (opened >= 0)
            file = OpenDescriptor(opened);
        if (stream)
            reader_ = OpenPnmStream(stream, -1, &error, settings_.reduce.depth8);
        else if (file)
            reader_ = OpenPnmFile(file, input_.file->size(), &error, settings_.reduce.depth8);
        else
            reader_ = OpenPnmReader(input_.file->path().c_str(), &error, settings_.reduce.depth8);
    }
    if (!reader_) {
        failure->message = error;
        return false;
    }
    source_ = reader_->info();
    return true;
}

// Whether the colours of a PCX file's indexed or grey rows are better looked up on the
// PPM writer's thread than here: when decoding is the slower side, a file of many
// tokens (a photograph's grain). A file that holds its image in few bytes (a screenshot)
// decodes fast, and its write of 3 bytes a pixel is the slower side: there the thread
// that writes should do nothing more. The bytes written are the same either way.
bool Conversion::LookUpBehind() const
{
    if (inFormat_ != Format::Pcx ||
        (source_.form != PixelForm::Indexed8 && source_.form != PixelForm::Gray8))
        return false;
    uint64_t bytes = input_.image.size;  // a DCX page's own
    struct stat status;
    if (!input_.image.page) {
        if (stat(input_.file->path().c_str(), &status) != 0)
            return false;
        bytes = (uint64_t)status.st_size;
    }
    return bytes * 4 >= (uint64_t)source_.width * (uint64_t)source_.height;
}

bool Conversion::ForEachRow(const std::function<bool(const uint8_t *row)> &onRow,
                            FileFailure *failure)
{
    if (inFormat_ == Format::Pcx) {
        bool refused = false;
        auto counted = [&](const uint8_t *row) {
            if (!onRow(row)) {
                refused = true;
                return false;
            }
            ++rowsRead_;
            return true;
        };
        if (ReadPcxRows(module_, &pcx_, counted, failure))
            return true;
        moduleReadFailed_ = !refused;
        if (moduleReadFailed_) {
            failure->linesRead = rowsRead_;
            failure->lines = source_.height;
        }
        return false;
    }
    std::vector<uint8_t> row(RowBytes(source_));
    for (int y = 0; y < source_.height; ++y) {
        if (!reader_->ReadRow(row.data())) {
            failure->message = reader_->error();
            return false;
        }
        if (!onRow(row.data()))
            return false;
    }
    return true;
}

// The first of two passes: the colours the image has. Then the input is opened again
// for the conversion itself.
bool Conversion::CountColours(FileFailure *failure)
{
    census_ = std::make_unique<ColourCensus>(source_);
    bool tooMany = false;
    {
        Progress progress(settings_.progress, label_ + " (counting colours)", source_.height);
        auto count = [&](const uint8_t *row) {
            if (!census_->Add(row)) {
                tooMany = true;  // no need to look further
                return false;
            }
            progress.Step();
            return true;
        };
        if (!ForEachRow(count, failure) && !tooMany) {
            if (!Salvageable())
                return false;
            // The rows that a partial output fills in count too.
            std::vector<uint8_t> zero(RowBytes(source_), 0);
            census_->Add(zero.data());
        }
    }
    *failure = FileFailure{};
    return OpenInput(failure);
}

// Chooses the target's form: from the input's form when that settles it, else from the
// colours the image has.
bool Conversion::Plan(FileFailure *failure)
{
    if (settings_.reduce.Reduces())
        return PlanReduced(failure);
    Target target = OutputTarget(outFormat_, settings_, source_);
    dataType_ = TargetDataType(target);
    std::string refusal;
    if (PlanTarget(source_, target, &target_, &refusal)) {
        if (outFormat_ == Format::Ppm && LookUpBehind())
            target_ = source_;  // the PPM writer takes the indices or grey levels
        transform_ = std::make_unique<RowConverter>(source_, target_);
        return true;
    }
    if (!TargetMayFitPixels(source_, target)) {
        failure->message = refusal + ReductionHint(target);
        return false;
    }
    if (!CountColours(failure))
        return false;
    if (!PlanFromCensus(source_, target, *census_, &target_, &failure->message)) {
        failure->message += ReductionHint(target);
        return false;
    }
    transform_ = std::make_unique<CensusMapper>(source_, target_, *census_);
    return true;
}

// The first pass of --colors: the histogram of the image's colours, and the palette
// chosen from it. Then the input is opened again for the second.
bool Conversion::ChooseColours(Palette *palette, FileFailure *failure)
{
    ColourHistogram histogram;
    ImageInfo rgb = source_;
    rgb.form = PixelForm::Rgb24;
    RowConverter toRgb(source_, rgb);
    std::vector<uint8_t> row(RowBytes(rgb));
    {
        Progress progress(settings_.progress, label_ + " (counting colours)", source_.height);
        auto count = [&](const uint8_t *in) {
            if (source_.form != PixelForm::Rgb24) {
                toRgb.Convert(in, row.data());
                in = row.data();
            }
            histogram.AddRow(in, source_.width);
            progress.Step();
            return true;
        };
        if (!ForEachRow(count, failure)) {
            if (!Salvageable())
                return false;
            // The rows that a partial output fills in count too.
            std::vector<uint8_t> zero(RowBytes(source_), 0);
            count(zero.data());
        }
    }
    ChosenPalette chosen;
    if (!ChoosePalette(histogram, settings_.reduce.colors, &chosen, &failure->message))
        return false;
    *palette = chosen.palette;
    return OpenInput(failure);
}

// The reduction asked for first, then the usual conversion of the reduced image to the
// output's form.
bool Conversion::PlanReduced(FileFailure *failure)
{
    Palette palette = settings_.palette;
    if (settings_.reduce.colors > 0 && !ChooseColours(&palette, failure))
        return false;
    ImageInfo reduced;
    std::unique_ptr<RowTransform> stage = PlanReduction(settings_.reduce, source_, palette, &reduced);
    Target target = OutputTarget(outFormat_, settings_, reduced);
    dataType_ = TargetDataType(target);
    std::string refusal;
    if (!PlanTarget(reduced, target, &target_, &refusal)) {
        failure->message = refusal + ReductionHint(target);
        return false;
    }
    transform_ = ChainTransforms(std::move(stage), std::make_unique<RowConverter>(reduced, target_),
                                 RowBytes(reduced));
    return true;
}

// --partial: only the module's own read of a PCX input, and only once it handed over
// a line; the rows of a PNG or PNM file that ends early are no salvage of ours.
bool Conversion::Salvageable() const
{
    return settings_.partial && inFormat_ == Format::Pcx && moduleReadFailed_ && rowsRead_ > 0;
}

void Conversion::StartSalvage(FileFailure *failure)
{
    salvaged_ = std::move(*failure);
    salvaged_.partialLines = rowsRead_;
    salvaged_.lines = source_.height;
    *failure = FileFailure{};
}

// After a whole output: false with why the read stopped when it is a partial one.
bool Conversion::EndSalvage(FileFailure *failure)
{
    if (salvaged_.partialLines < 0)
        return true;
    *failure = std::move(salvaged_);
    return false;
}

bool Conversion::ToPcx(HFILE file, FileFailure *failure)
{
    if (inFormat_ == Format::Pcx)
        reader_ = PcxRowReader(module_, &pcx_, &readFailure_);
    const RowTransform &converter = *transform_;
    std::vector<uint8_t> row(converter.identity() ? 0 : RowBytes(source_));
    Progress progress(settings_.progress, label_, source_.height);
    RowReader *reader = reader_.get();
    bool readFailed = false, salvaging = false;
    auto fill = [&](uint8_t *line) {
        uint8_t *into = converter.identity() ? line : row.data();
        if (salvaging) {
            std::memset(into, 0, RowBytes(source_));
        } else if (!reader->ReadRow(into)) {
            // The reader of a PCX input fails only when the module's read does.
            moduleReadFailed_ = inFormat_ == Format::Pcx;
            if (!Salvageable()) {
                readFailed = true;
                return false;
            }
            FileFailure read;
            read.message = reader->error();
            read.reports = std::move(readFailure_.reports);
            StartSalvage(&read);
            salvaging = true;
            std::memset(into, 0, RowBytes(source_));
        } else {
            ++rowsRead_;
        }
        if (!converter.identity())
            converter.Convert(into, line);
        progress.Step();
        return true;
    };
    bool written = WritePcxFile(module_, file, target_, dataType_, fill, failure);
    if (readFailed) {
        // Only the input's trouble is worth telling: the write merely stopped.
        failure->message = reader->error();
        failure->reports = std::move(readFailure_.reports);
        failure->linesRead = rowsRead_;
        failure->lines = source_.height;
    }
    return written;
}

bool Conversion::ToImageFile(FILE *file, FileFailure *failure)
{
    std::string error;
    std::unique_ptr<RowWriter> writer = CreateWriter(outFormat_, file, target_, settings_, &error);
    if (!writer) {
        failure->kind = FailureKind::Output;
        failure->message = error;
        return false;
    }
    const RowTransform &converter = *transform_;
    std::vector<uint8_t> converted(converter.identity() ? 0 : RowBytes(target_));
    Progress progress(settings_.progress, label_, source_.height);
    auto put = [&](const uint8_t *row) {
        if (!converter.identity()) {
            converter.Convert(row, converted.data());
            row = converted.data();
        }
        if (!writer->WriteRow(row)) {
            failure->kind = FailureKind::Output;
            failure->message = writer->error();
            return false;
        }
        progress.Step();
        return true;
    };
    if (!ForEachRow(put, failure)) {
        if (!Salvageable())
            return false;
        StartSalvage(failure);
        std::vector<uint8_t> zero(RowBytes(source_), 0);
        for (int y = salvaged_.partialLines; y < source_.height; ++y)
            if (!put(zero.data()))
                return false;
    }
    if (!writer->Finish()) {
        failure->kind = FailureKind::Output;
        failure->message = writer->error();
        return false;
    }
    return true;
}

bool Conversion::Prepare(FileFailure *failure)
{
    if (!OpenInput(failure))
        return false;
    if (outFormat_ == Format::Pcx && !FitsSizeLimits(source_, pcxSizeLimits, &failure->message))
        return false;
    return Plan(failure);
}

bool Conversion::WritePage(HFILE *page, FileFailure *failure)
{
    *page = CreatePageScratchFile(source_.width, source_.height, &failure->message);
    if (*page == HFILE_ERROR) {
        failure->kind = FailureKind::Output;
        return false;
    }
    return ToPcx(*page, failure) && EndSalvage(failure);
}

bool Conversion::Run(FileFailure *failure, const OutputLook *look)
{
    if (!Prepare(failure))
        return false;
    OutputFile output;
    FILE *stream = nullptr;
    bool done = (out_ == "-" ? output.CreateStandardOutput(outFormat_ == Format::Pcx,
                                                               &failure->message)
                                 : output.Create(out_, &failure->message, look)) &&
                (outFormat_ == Format::Pcx ||
                 (stream = output.TakeStream(&failure->message)) != nullptr);
    if (!done)
        failure->kind = FailureKind::Output;
    else if (outFormat_ == Format::Pcx)
        done = ToPcx(output.handle(), failure);
    else
        done = ToImageFile(stream, failure);
    if (done && !output.Commit(&failure->message)) {
        failure->kind = FailureKind::Output;
        done = false;
    }
    // The output's own trouble names the output: the report line names the input.
    if (!done && failure->kind == FailureKind::Output && !failure->message.empty())
        failure->message += out_ == "-" ? " (standard output)" : " (output " + out_ + ")";
    return done && EndSalvage(failure);
}

}  // namespace

// A PNM stream is read as it comes unless its colours may have to be counted first (an
// output that may hold fewer than the input's form, --colors).
bool ReadsOnce(Format outFormat, const ConvertSettings &settings)
{
    if (settings.reduce.colors > 0 || outFormat == Format::Pgm || outFormat == Format::Pbm)
        return false;
    return outFormat != Format::Pcx || !settings.typeGiven ||
           settings.pcxType == Target::PcxTrueColor24 || settings.pcxType == Target::PcxHiColor16;
}

bool Conversion::ReadRgb(const std::function<bool(const ImageInfo &info)> &start,
                         const std::function<bool(const uint8_t *row)> &onRow,
                         FileFailure *failure)
{
    if (!OpenInput(failure))
        return false;
    ImageInfo rgb = source_;
    rgb.form = PixelForm::Rgb24;
    if (!start(rgb))
        return false;
    RowConverter toRgb(source_, rgb);
    std::vector<uint8_t> row(RowBytes(rgb));
    return ForEachRow(
        [&](const uint8_t *in) {
            if (source_.form != PixelForm::Rgb24) {
                toRgb.Convert(in, row.data());
                in = row.data();
            }
            return onRow(in);
        },
        failure);
}

bool ReadRgbRows(const PcxModule &module, ConvertSource &source, const ConvertSettings &settings,
                 const std::function<bool(const ImageInfo &info)> &start,
                 const std::function<bool(const uint8_t *row)> &onRow, FileFailure *failure)
{
    static const std::string noOutput;
    Conversion conversion(module, source, noOutput, Format::Ppm, settings);
    return conversion.ReadRgb(start, onRow, failure);
}

bool ConvertFile(const PcxModule &module, ConvertSource &source, const std::string &out,
                 Format outFormat, const ConvertSettings &settings, FileFailure *failure,
                 const OutputLook *look)
{
    Conversion conversion(module, source, out, outFormat, settings);
    return conversion.Run(failure, look);
}

bool ConvertToPcxPage(const PcxModule &module, ConvertSource &source,
                      const ConvertSettings &settings, HFILE *page, FileFailure *failure)
{
    *page = HFILE_ERROR;
    static const std::string unnamed;
    Conversion conversion(module, source, unnamed, Format::Pcx, settings);
    return conversion.Prepare(failure) && conversion.WritePage(page, failure);
}
