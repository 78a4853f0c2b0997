// q32pcx convert: PCX ↔ PNG / PPM / PGM / PBM, and PCX → PCX, one row at a time.
// Every PCX byte is read or written by the module; the tool only moves rows between
// the module's line callbacks and the other formats' row readers and writers.
#include "tools/q32pcx/convert.h"

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/q32pcx/common.h"
#include "tools/q32pcx/convert_census.h"
#include "tools/q32pcx/convert_reduce.h"
#include "tools/q32pcx/convert_rows.h"
#include "tools/q32pcx/image_io.h"
#include "tools/q32pcx/input_file.h"
#include "tools/q32pcx/output_file.h"
#include "tools/q32pcx/pcx_io.h"
#include "tools/q32pcx/progress.h"
#include "tools/q32pcx/quantize.h"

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
#ifdef Q32PCX_WITH_PNG
    case Format::Png:
        return CreatePngWriter(file, target, error, settings.pngCompression);
#endif
    default:
        (void)settings;  // the PNG level only
        std::fclose(file);
        *error = "this build cannot write the format";
        return nullptr;
    }
}

class Conversion {
public:
    Conversion(const PcxModule &module, const ConvertJob &job, const ConvertSettings &settings)
        : module_(module), job_(job), settings_(settings) {}

    // True when the output is complete under its final name.
    bool Run(FileFailure *failure);

private:
    bool OpenInput(FileFailure *failure);
    bool ForEachRow(const std::function<bool(const uint8_t *row)> &onRow, FileFailure *failure);
    bool CountColours(FileFailure *failure);
    bool Plan(FileFailure *failure);
    bool PlanReduced(FileFailure *failure);
    bool ChooseColours(Palette *palette, FileFailure *failure);
    bool ToPcx(HFILE file, FileFailure *failure);
    bool ToImageFile(FILE *file, FileFailure *failure);
    bool ReadsOnce() const;
    bool LookUpBehind() const;

    const PcxModule &module_;
    const ConvertJob &job_;
    const ConvertSettings &settings_;
    InputFile input_;
    Format inFormat_ = Format::Unknown;
    PcxSource pcx_;
    FileFailure readFailure_;  // a PCX input's, filled by its reader until that ends
    std::unique_ptr<RowReader> reader_;
    ImageInfo source_, target_;
    int dataType_ = 0;
    std::unique_ptr<ColourCensus> census_;
    std::unique_ptr<RowTransform> transform_;
};

bool Conversion::OpenInput(FileFailure *failure)
{
    reader_.reset();
    HostReleaseImage(&pcx_.image);
    if (inFormat_ == Format::Pcx) {
        if (!OpenPcxSource(module_, input_.path().c_str(), &pcx_, failure))
            return false;
        source_ = pcx_.info;
        return true;
    }
    std::string error;
    if (inFormat_ == Format::Png) {
#ifdef Q32PCX_WITH_PNG
        reader_ = OpenPngReader(input_.path().c_str(), &error, settings_.reduce.depth8);
#else
        error = "PNG is not available in this build";
#endif
    } else {
        FILE *stream = input_.TakeStream();
        reader_ = stream ? OpenPnmStream(stream, -1, &error, settings_.reduce.depth8)
                         : OpenPnmReader(input_.path().c_str(), &error, settings_.reduce.depth8);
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
    struct stat status;
    if (stat(input_.path().c_str(), &status) != 0)
        return false;
    return (uint64_t)status.st_size * 4 >= (uint64_t)source_.width * (uint64_t)source_.height;
}

bool Conversion::ForEachRow(const std::function<bool(const uint8_t *row)> &onRow,
                            FileFailure *failure)
{
    if (inFormat_ == Format::Pcx)
        return ReadPcxRows(module_, &pcx_, onRow, failure);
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
        Progress progress(settings_.progress, job_.in + " (counting colours)", source_.height);
        auto count = [&](const uint8_t *row) {
            if (!census_->Add(row)) {
                tooMany = true;  // no need to look further
                return false;
            }
            progress.Step();
            return true;
        };
        if (!ForEachRow(count, failure) && !tooMany)
            return false;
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
    Target target = OutputTarget(job_.outFormat, settings_, source_);
    dataType_ = TargetDataType(target);
    std::string refusal;
    if (PlanTarget(source_, target, &target_, &refusal)) {
        if (job_.outFormat == Format::Ppm && LookUpBehind())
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
        Progress progress(settings_.progress, job_.in + " (counting colours)", source_.height);
        auto count = [&](const uint8_t *in) {
            if (source_.form != PixelForm::Rgb24) {
                toRgb.Convert(in, row.data());
                in = row.data();
            }
            histogram.AddRow(in, source_.width);
            progress.Step();
            return true;
        };
        if (!ForEachRow(count, failure))
            return false;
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
    Target target = OutputTarget(job_.outFormat, settings_, reduced);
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

bool Conversion::ToPcx(HFILE file, FileFailure *failure)
{
    if (inFormat_ == Format::Pcx)
        reader_ = PcxRowReader(module_, &pcx_, &readFailure_);
    const RowTransform &converter = *transform_;
    std::vector<uint8_t> row(converter.identity() ? 0 : RowBytes(source_));
    Progress progress(settings_.progress, job_.in, source_.height);
    RowReader *reader = reader_.get();
    bool readFailed = false;
    auto fill = [&](uint8_t *line) {
        uint8_t *into = converter.identity() ? line : row.data();
        if (!reader->ReadRow(into)) {
            readFailed = true;
            return false;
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
    }
    return written;
}

bool Conversion::ToImageFile(FILE *file, FileFailure *failure)
{
    std::string error;
    std::unique_ptr<RowWriter> writer = CreateWriter(job_.outFormat, file, target_, settings_, &error);
    if (!writer) {
        failure->kind = FailureKind::Output;
        failure->message = error;
        return false;
    }
    const RowTransform &converter = *transform_;
    std::vector<uint8_t> converted(converter.identity() ? 0 : RowBytes(target_));
    Progress progress(settings_.progress, job_.in, source_.height);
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
    if (!ForEachRow(put, failure))
        return false;
    if (!writer->Finish()) {
        failure->kind = FailureKind::Output;
        failure->message = writer->error();
        return false;
    }
    return true;
}

// Whether the image is read once: then a PNM stream needs no copy. It is read twice
// when its colours may have to be counted first (an output that may hold fewer than the
// input's form, --colors).
bool Conversion::ReadsOnce() const
{
    if (settings_.reduce.colors > 0 || job_.outFormat == Format::Pgm ||
        job_.outFormat == Format::Pbm)
        return false;
    return job_.outFormat != Format::Pcx || !settings_.typeGiven ||
           settings_.pcxType == Target::PcxTrueColor24 || settings_.pcxType == Target::PcxHiColor16;
}

bool Conversion::Run(FileFailure *failure)
{
    if (!input_.Open(job_.in, ReadsOnce(), &failure->message))
        return false;
    inFormat_ = input_.format();
    if (!OpenInput(failure))
        return false;
    if (job_.outFormat == Format::Pcx &&
        !FitsSizeLimits(source_, pcxSizeLimits, &failure->message))
        return false;
    if (!Plan(failure))
        return false;
    OutputFile output;
    FILE *stream = nullptr;
    bool done = (job_.out == "-" ? output.CreateStandardOutput(job_.outFormat == Format::Pcx,
                                                               &failure->message)
                                 : output.Create(job_.out, &failure->message)) &&
                (job_.outFormat == Format::Pcx ||
                 (stream = output.TakeStream(&failure->message)) != nullptr);
    if (!done)
        failure->kind = FailureKind::Output;
    else if (job_.outFormat == Format::Pcx)
        done = ToPcx(output.handle(), failure);
    else
        done = ToImageFile(stream, failure);
    if (done && !output.Commit(&failure->message)) {
        failure->kind = FailureKind::Output;
        done = false;
    }
    // The output's own trouble names the output: the report line names the input.
    if (!done && failure->kind == FailureKind::Output && !failure->message.empty())
        failure->message += job_.out == "-" ? " (standard output)" : " (output " + job_.out + ")";
    return done;
}

}  // namespace

bool ConvertFile(const PcxModule &module, const ConvertJob &job, const ConvertSettings &settings,
                 FileFailure *failure)
{
    Conversion conversion(module, job, settings);
    return conversion.Run(failure);
}
