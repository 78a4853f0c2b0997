// q32pcx convert: PCX ↔ PNG / PPM / PGM / PBM, and PCX → PCX, one row at a time.
// Every PCX byte is read or written by the module; the tool only moves rows between
// the module's line callbacks and the other formats' row readers and writers.
#include "tools/q32pcx/convert/convert.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/q32pcx/batch/progress.h"
#include "tools/q32pcx/convert/convert_census.h"
#include "tools/q32pcx/convert/convert_platform.h"
#include "tools/q32pcx/convert/convert_reduce.h"
#include "tools/q32pcx/convert/convert_rows.h"
#include "tools/q32pcx/convert/run_notes.h"
#include "tools/q32pcx/convert/quantize.h"
#include "tools/q32pcx/files/open_file.h"
#include "tools/q32pcx/files/system_error.h"
#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/formats/format_io.h"
#include "tools/q32pcx/formats/input_file.h"
#include "tools/q32pcx/formats/pcx/dcx_output.h"
#include "tools/q32pcx/formats/pcx/pcx_io.h"
#include "tools/q32pcx/image/image_io.h"

namespace {

// The bytes of pixels an image holds as decoded (3 a pixel of 24-bit colour, 1 of
// 8-bit or fewer, an eighth of 1-bit).
uint64_t SalvagedPixelBytes(const ImageInfo &image)
{
    return RowBytes64(image.form, (uint64_t)image.width) * (uint64_t)image.height;
}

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
    case Format::Gif:
        return Target::PcxIndexed256;
    case Format::Jpeg: {
        bool grey = source.form == PixelForm::Gray8 || source.form == PixelForm::Bilevel ||
                    (source.form == PixelForm::Indexed8 && PaletteIsGray(source));
        return grey ? Target::Pgm : Target::Ppm;
    }
    case Format::Webp:
        return Target::Ppm;
    default:  // PNG, BMP, TIFF: the input's own form
        return Target::PngSame;
    }
}

// The outputs that hold 16 bits a sample: a 16-bit input reaches them as it is.
bool HoldsWideSamples(Format format)
{
    return format == Format::Png || format == Format::Ppm || format == Format::Pgm ||
           format == Format::Tiff;
}

// The formats whose readers hand over rows up to a damage, which --partial keeps.
bool SalvagesRows(Format format)
{
    return format == Format::Pcx || format == Format::Bmp || format == Format::Tga ||
           format == Format::Gif || format == Format::Tiff || format == Format::Jpeg;
}

std::unique_ptr<RowWriter> CreateWriter(Format format, FILE *file, const ImageInfo &target,
                                        const ConvertSettings &settings, FileFailure *failure)
{
    switch (format) {
    case Format::Ppm:
        return CreatePnmWriter(file, PnmKind::Ppm, target, failure);
    case Format::Pgm:
        return CreatePnmWriter(file, PnmKind::Pgm, target, failure);
    case Format::Pbm:
        return CreatePnmWriter(file, PnmKind::Pbm, target, failure);
    case Format::Png:
        return CreatePngWriter(file, target, failure, settings.pngCompression);
    case Format::Bmp:
    case Format::Gif:
    case Format::Tiff:
    case Format::Jpeg:
    case Format::Webp: {
        WriteRequest request;
        request.quality = settings.quality;
        return CreateFormatWriter(format, file, target, request, failure);
    }
    default:
        std::fclose(file);
        FailOutput(failure, "this build cannot write the format");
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
    // The input as one PCX page written by the module into a scratch file of its own,
    // left in *page; as Run.
    bool RunPage(HFILE *page, FileFailure *failure);
    // Opens the input and plans the conversion: what each attempt starts with.
    bool Prepare(FileFailure *failure);
    // After Prepare: the form rows are written in, and every row written to writer
    // (finished at the end); EndSalvage then says whether --partial filled rows in.
    const ImageInfo &target() const { return target_; }
    bool PutRows(RowWriter *writer, FileFailure *failure);
    bool EndSalvage(FileFailure *failure);
    // Opens the input and adds the colours of its rows to *histogram (--shared).
    bool CountInto(ColourHistogram *histogram, FileFailure *failure);
    // Opens the input and hands its rows over as RGB: what ReadRgbRows does.
    bool ReadRgb(const std::function<bool(const ImageInfo &info)> &start,
                 const std::function<bool(const uint8_t *row)> &onRow, FileFailure *failure);

private:
    bool WriteOutput(FileFailure *failure, const OutputLook *look);
    bool WritePage(HFILE *page, FileFailure *failure);

    bool OpenInput(FileFailure *failure);
    bool Salvageable() const;
    bool FilledToFullSize() const;
    bool CutShort(FileFailure *failure);
    bool CutAgain(FileFailure *failure);
    void StartSalvage(FileFailure *failure);
    bool ForEachRow(const std::function<bool(const uint8_t *row)> &onRow, FileFailure *failure);
    bool CountColours(FileFailure *failure);
    bool Plan(FileFailure *failure);
    bool PlanWide(FileFailure *failure);
    bool AllGreyWide(FileFailure *failure);
    bool PlanReduced(FileFailure *failure);
    bool ChooseColours(Palette *palette, FileFailure *failure);
    bool AddColours(ColourHistogram *histogram, FileFailure *failure);
    bool ToPcx(HFILE file, FileFailure *failure);
    bool ToImageFile(FILE *file, FileFailure *failure);
    bool LookUpBehind() const;
    void NoteScaledSamples() const;
    bool KeepsWide() const;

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
    int cutLines_ = -1;              // with --partial: the height an image is cut to
    bool cutPending_ = false;        // the attempt to cut it is still to come
    bool narrow_ = false;            // 16-bit samples read at 8 bits whatever the output
};

// Whether the readers hand 16-bit samples over as they are: to an output that holds
// them, when nothing asks for 8 bits (--depth 8, a reduction, which starts from 8 bits).
bool Conversion::KeepsWide() const
{
    return !narrow_ && !settings_.reduce.depth8 && !settings_.reduce.Reduces() &&
           HoldsWideSamples(outFormat_);
}

bool Conversion::OpenInput(FileFailure *failure)
{
    reader_.reset();
    HostReleaseImage(&pcx_.image);
    rowsRead_ = 0;
    moduleReadFailed_ = false;
    // The input as opened to find its format, for the first pass only (a small one as
    // the bytes read then); a DCX page is the module's window of the file.
    InputSource bytes = input_.image.page ? InputSource::OfPath(input_.file->path())
                                           : input_.file->TakeSource();
    if (inFormat_ == Format::Pcx) {
        if (!OpenPcxSource(module_, input_.image, &pcx_, failure, &bytes))
            return false;
        source_ = pcx_.info;
        if (cutLines_ > 0 && cutLines_ < source_.height)
            source_.height = cutLines_;  // read so far, then left
        return true;
    }
    if (inFormat_ == Format::Png) {
        // libpng's reader and WIC's open the file by its name.
        reader_ = OpenPngReader(bytes.path().c_str(), failure, !KeepsWide());
        if (reader_)
            reader_ = PngRowsAhead(std::move(reader_));
    } else if (FILE *file = bytes.TakeStream(failure)) {
        ReadRequest request;
        request.page = input_.image.page ? input_.image.page : 1;
        request.depth8 = !KeepsWide();
        if (inFormat_ == Format::Bmp || inFormat_ == Format::Tga || inFormat_ == Format::Gif ||
            inFormat_ == Format::Tiff || inFormat_ == Format::Jpeg || inFormat_ == Format::Webp)
            reader_ = OpenFormatReader(inFormat_, file, request, failure);
        else if (bytes.kind() == InputSource::Kind::Stream)
            reader_ = OpenPnmStream(file, -1, failure, request.depth8);
        else  // PNM (or a file named so): its length known when it was opened here
            reader_ = OpenPnmFile(file, bytes.size(), failure, request.depth8);
    } else {
        return false;
    }
    if (!reader_)
        return false;
    source_ = reader_->info();
    if (reader_->scaledFromWide())
        NoteScaledSamples();
    return true;
}

// 16-bit samples reach a PNG, PNM or TIFF output as they are (KeepsWide), every other
// output at 8 bits: then the reader scaled them, and the loss is told once a run, unless
// the user asked for 8 bits or for a reduction, which starts from 8-bit samples.
void Conversion::NoteScaledSamples() const
{
    if (settings_.quiet || settings_.reduce.depth8 || settings_.reduce.Reduces() ||
        !FirstToTellNote())
        return;
    std::fprintf(stderr, "%s\n", wideSamplesNote);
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
    // A DCX page's own size, else the file's as it was opened.
    int64_t bytes = input_.image.page ? (int64_t)input_.image.size : input_.file->size();
    if (bytes < 0)
        return false;
    return (uint64_t)bytes * 4 >= (uint64_t)source_.width * (uint64_t)source_.height;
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
            return rowsRead_ < source_.height;  // the rest of an image cut short is left
        };
        if (ReadPcxRows(module_, &pcx_, counted, failure) || rowsRead_ == source_.height)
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
            *failure = reader_->failure();
            moduleReadFailed_ = true;
            return false;
        }
        if (!onRow(row.data()))
            return false;
        ++rowsRead_;
    }
    return true;
}

// 16-bit rows to an output that holds them: as they are, grey as RGB for a PPM, RGB as
// grey for a PGM when every pixel is grey. RGB of other pixels for a PGM is read again
// at 8 bits and planned as an 8-bit image (whose pixels may be grey at 8 bits).
bool Conversion::PlanWide(FileFailure *failure)
{
    dataType_ = 0;
    target_ = source_;
    if (outFormat_ == Format::Ppm)
        target_.form = PixelForm::Rgb48;
    if (outFormat_ == Format::Pgm && source_.form == PixelForm::Rgb48) {
        if (!AllGreyWide(failure)) {
            narrow_ = true;
            *failure = FileFailure{};
            return OpenInput(failure) && Plan(failure);
        }
        target_.form = PixelForm::Gray16;
    }
    transform_ = std::make_unique<RowConverter>(source_, target_);
    return true;
}

// One pass over 16-bit RGB rows: whether every pixel is grey. The input is opened again
// when it is; a read that fails counts as not (the 8-bit plan meets it again).
bool Conversion::AllGreyWide(FileFailure *failure)
{
    bool grey = true;
    auto check = [&](const uint8_t *row) {
        for (int x = 0; x < source_.width && grey; ++x, row += 6)
            grey = memcmp(row, row + 2, 2) == 0 && memcmp(row, row + 4, 2) == 0;
        return grey;
    };
    return ForEachRow(check, failure) && OpenInput(failure);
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
            if (!Salvageable() || CutShort(failure))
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
    if (IsWideForm(source_.form))
        return PlanWide(failure);
    Target target = OutputTarget(outFormat_, settings_, source_);
    dataType_ = TargetDataType(target);
    if (PlanTarget(source_, target, &target_, failure)) {
        if (outFormat_ == Format::Ppm && LookUpBehind())
            target_ = source_;  // the PPM writer takes the indices or grey levels
        transform_ = std::make_unique<RowConverter>(source_, target_);
        return true;
    }
    if (!TargetMayFitPixels(source_, target)) {
        failure->message += ReductionHint(target);
        return false;
    }
    // The form refused, the pixels may still fit: no failure yet.
    *failure = FileFailure{};
    if (!CountColours(failure))
        return false;
    if (!PlanFromCensus(source_, target, *census_, &target_, failure)) {
        failure->message += ReductionHint(target);
        if (outFormat_ == Format::Gif)
            failure->message = "GIF holds at most 256 colours, and the image has more: add --colors 256 "
                               "(or --palette FILE) to reduce them";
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
    if (!AddColours(&histogram, failure))
        return false;
    ChosenPalette chosen;
    if (!ChoosePalette(histogram, settings_.reduce.colors, &chosen, failure))
        return false;
    *palette = chosen.palette;
    return OpenInput(failure);
}

// The colours of every row into *histogram, in one pass.
bool Conversion::AddColours(ColourHistogram *histogram, FileFailure *failure)
{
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
            histogram->AddRow(in, source_.width);
            progress.Step();
            return true;
        };
        if (!ForEachRow(count, failure)) {
            if (!Salvageable() || CutShort(failure))
                return false;
            // The rows that a partial output fills in count too.
            std::vector<uint8_t> zero(RowBytes(source_), 0);
            count(zero.data());
            *failure = FileFailure{};
        }
    }
    return true;
}

// The reduction asked for first, then the usual conversion of the reduced image to the
// output's form.
bool Conversion::PlanReduced(FileFailure *failure)
{
    Palette palette = settings_.palette;
    // --shared: the run chose the palette from every input already.
    if (settings_.reduce.colors > 0 && !settings_.reduce.shared && !ChooseColours(&palette, failure))
        return false;
    if (settings_.reduce.ToPalette() && palette.count == 0)
        return FailInput(failure, "no palette to map the colours to");
    ImageInfo reduced;
    std::unique_ptr<RowTransform> stage = PlanReduction(settings_.reduce, source_, palette, &reduced);
    Target target = OutputTarget(outFormat_, settings_, reduced);
    dataType_ = TargetDataType(target);
    if (!PlanTarget(reduced, target, &target_, failure)) {
        failure->message += ReductionHint(target);
        return false;
    }
    transform_ = ChainTransforms(std::move(stage), std::make_unique<RowConverter>(reduced, target_),
                                 RowBytes(reduced));
    return true;
}

// --partial: the module's own read of a PCX input, or the reader of a BMP, TGA, GIF, TIFF
// or JPEG file, once it handed over a line; the rows of a PNG or PNM file that ends early
// are no salvage of ours.
bool Conversion::Salvageable() const
{
    return settings_.partial && SalvagesRows(inFormat_) && moduleReadFailed_ && rowsRead_ > 0;
}

// Whether the lines a salvage lacks are filled in: only while the whole image is a
// modest size, so that a few bytes of input never become gigabytes of invented pixels.
bool Conversion::FilledToFullSize() const
{
    return SalvagedPixelBytes(source_) <= salvageFillLimit;
}

// With a salvage to cut to its lines: this attempt ends here (true), the next reads
// those lines alone. What the read said and where it stopped are kept for the end.
bool Conversion::CutShort(FileFailure *failure)
{
    if (FilledToFullSize())
        return false;
    StartSalvage(failure);
    salvaged_.fullBytes = SalvagedPixelBytes(source_);
    cutLines_ = rowsRead_;
    cutPending_ = true;
    return true;
}

// After an attempt that failed: whether to try again with the image cut short (only
// once), the output of the first left behind.
bool Conversion::CutAgain(FileFailure *failure)
{
    if (!cutPending_)
        return false;
    cutPending_ = false;
    *failure = FileFailure{};
    reader_.reset();
    transform_.reset();
    census_.reset();
    return true;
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
            moduleReadFailed_ = SalvagesRows(inFormat_);
            if (!Salvageable()) {
                readFailed = true;
                return false;
            }
            FileFailure read = reader->failure();
            read.reports = std::move(readFailure_.reports);
            if (CutShort(&read))
                return false;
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
        failure->message = reader->failure().message;
        failure->reports = std::move(readFailure_.reports);
        failure->linesRead = rowsRead_;
        failure->lines = source_.height;
    }
    return written;
}

bool Conversion::ToImageFile(FILE *file, FileFailure *failure)
{
    std::unique_ptr<RowWriter> writer = CreateWriter(outFormat_, file, target_, settings_, failure);
    return writer && PutRows(writer.get(), failure);
}

// Every row of the input, through the planned transform, to writer, which is finished.
bool Conversion::PutRows(RowWriter *writer, FileFailure *failure)
{
    const RowTransform &converter = *transform_;
    std::vector<uint8_t> converted(converter.identity() ? 0 : RowBytes(target_));
    Progress progress(settings_.progress, label_, source_.height);
    auto put = [&](const uint8_t *row) {
        if (!converter.identity()) {
            converter.Convert(row, converted.data());
            row = converted.data();
        }
        if (!writer->WriteRow(row)) {
            *failure = writer->failure();
            return false;
        }
        progress.Step();
        return true;
    };
    if (!ForEachRow(put, failure)) {
        if (!Salvageable() || CutShort(failure))
            return false;
        StartSalvage(failure);
        std::vector<uint8_t> zero(RowBytes(source_), 0);
        for (int y = salvaged_.partialLines; y < source_.height; ++y)
            if (!put(zero.data()))
                return false;
    }
    if (!writer->Finish()) {
        *failure = writer->failure();
        return false;
    }
    return true;
}

bool Conversion::Prepare(FileFailure *failure)
{
    if (!OpenInput(failure))
        return false;
    if (outFormat_ == Format::Pcx && !FitsSizeLimits(source_, pcxSizeLimits, failure))
        return false;
    if (!Plan(failure))
        return false;
    if (settings_.usedPalette) {
        Palette *used = settings_.usedPalette;
        *used = Palette{};
        if (target_.form == PixelForm::Indexed8) {
            used->count = target_.paletteCount;
            std::memcpy(used->rgb, target_.palette, 3 * (size_t)target_.paletteCount);
        }
    }
    return true;
}

// One pass over the image: its colours into *histogram.
bool Conversion::CountInto(ColourHistogram *histogram, FileFailure *failure)
{
    return OpenInput(failure) && AddColours(histogram, failure);
}

bool Conversion::WritePage(HFILE *page, FileFailure *failure)
{
    *page = CreatePageScratchFile(source_.width, source_.height, failure);
    if (*page == HFILE_ERROR)
        return false;
    return ToPcx(*page, failure);
}

bool Conversion::RunPage(HFILE *page, FileFailure *failure)
{
    bool done = Prepare(failure) && WritePage(page, failure);
    if (!done && CutAgain(failure)) {
        HostCloseFile(*page);
        *page = HFILE_ERROR;
        done = Prepare(failure) && WritePage(page, failure);
    }
    return done && EndSalvage(failure);
}

bool Conversion::Run(FileFailure *failure, const OutputLook *look)
{
    bool done = WriteOutput(failure, look);
    if (!done && CutAgain(failure))
        done = WriteOutput(failure, look);
    return done && EndSalvage(failure);
}

bool Conversion::WriteOutput(FileFailure *failure, const OutputLook *look)
{
    if (!Prepare(failure))
        return false;
    OutputFile output;
    FILE *stream = nullptr;
    // Through a scratch file: the writers that seek (the module's, TIFF's, BMP's), and a
    // salvage cut short, which is written a second time, so that the first must not reach
    // the stream.
    bool scratch = outFormat_ == Format::Pcx || outFormat_ == Format::Tiff ||
                   outFormat_ == Format::Bmp || settings_.partial;
    bool done = (out_ == "-" ? output.CreateStandardOutput(scratch, failure)
                             : output.Create(out_, failure, look)) &&
                (outFormat_ == Format::Pcx || (stream = output.TakeStream(failure)) != nullptr);
    if (done && outFormat_ == Format::Pcx)
        done = ToPcx(output.handle(), failure);
    else if (done)
        done = ToImageFile(stream, failure);
    done = done && output.Commit(failure);
    if (!done && failure->kind == FailureKind::Output)
        failure->output = out_;
    return done;
}

}  // namespace

const char wideSamplesNote[] =
    "q32pcx: note: 16-bit samples scaled to 8 bits (--depth 8 to ask for it, -q for no note)";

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
    narrow_ = true;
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

#ifdef Q32PCX_WITH_TIFF
namespace {

// A page of a multi-page TIFF file as the row writer of one conversion.
class TiffPageRows : public RowWriter {
public:
    explicit TiffPageRows(TiffPagesWriter *pages) : pages_(pages) {}
    bool WriteRow(const uint8_t *row) override
    {
        if (pages_->WriteRow(row))
            return true;
        failure_ = pages_->failure();
        return false;
    }
    bool Finish() override { return true; }  // the file ends with its last page

private:
    TiffPagesWriter *pages_;
};

}  // namespace

bool ConvertToTiffPage(const PcxModule &module, ConvertSource &source, const ConvertSettings &settings,
                       TiffPagesWriter *pages, FileFailure *failure)
{
    static const std::string unnamed;
    Conversion conversion(module, source, unnamed, Format::Tiff, settings);
    if (!conversion.Prepare(failure))
        return false;
    if (!pages->BeginPage(conversion.target())) {
        *failure = pages->failure();
        return false;
    }
    TiffPageRows rows(pages);
    return conversion.PutRows(&rows, failure) && conversion.EndSalvage(failure);
}
#endif

bool ConvertToPcxPage(const PcxModule &module, ConvertSource &source,
                      const ConvertSettings &settings, HFILE *page, FileFailure *failure)
{
    *page = HFILE_ERROR;
    static const std::string unnamed;
    Conversion conversion(module, source, unnamed, Format::Pcx, settings);
    return conversion.RunPage(page, failure);
}

bool CountImageColours(const PcxModule &module, ConvertSource &source,
                       const ConvertSettings &settings, ColourHistogram *histogram,
                       FileFailure *failure)
{
    static const std::string unnamed;
    Conversion conversion(module, source, unnamed, Format::Pcx, settings);
    return conversion.CountInto(histogram, failure);
}
