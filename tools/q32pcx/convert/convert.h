// One conversion of `convert`: an input image to an output file, rows streamed from the
// input's reader through the planned transform to the output's writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/q32pcx/convert/convert_reduce.h"
#include "tools/q32pcx/files/output_rules.h"
#include "tools/q32pcx/convert/quantize.h"
#include "tools/q32pcx/formats/pcx/dcx_input.h"
#include "tools/q32pcx/formats/formats.h"
#include "tools/q32pcx/formats/input_file.h"
#include "tools/q32pcx/formats/pcx/dcx_input.h"
#include "tools/q32pcx/formats/pcx/pcx_io.h"

// What the plan of a run saw of an input, in one look, for the run to take as it is.
struct InputPlan {
    bool looked = false;   // a named regular file looked into (not standard input, a pipe, a device)
    std::string identity;  // its FileIdentityKey; empty when nothing is there
    int64_t size = -1;     // its length, -1 when not known
    // Dcx: images is its table, every page good and bad, and tableError when the table
    // is damaged as a whole. Gif or Tiff (in a build that reads them): its pages were
    // counted, pages, and pages < 1 with tableError when they cannot be. Unknown: one
    // image, nothing read.
    Format format = Format::Unknown;
    std::vector<InputImage> images;
    std::string tableError;
    int pages = 1;
};

// One job of a run, planned once and only read after: in and out are paths, or "-" for
// standard input and output; the input's format comes from the file itself.
struct ConvertJob {
    std::string in, out;
    Format outFormat;
    std::string failure;  // an input the walk of -r could not take: why (no output)
    InputPlan plan;       // what the plan saw of in
    OutputPlace outPlace;  // out's directory and name, as the plan split it (none for "-")
};

struct ConvertSettings {
    ReduceOptions reduce;
    Palette palette;  // --palette FILE's
    bool typeGiven = false;
    Target pcxType = Target::PcxTrueColor24;
    bool progress = false;
    int pngCompression = 6;  // --compression: zlib's level of a PNG output
    bool partial = false;  // --partial: what the module handed over of a damaged file
    int quality = -1;      // --quality: of a JPEG (default 90) or lossy WebP output
    bool quiet = false;    // --quiet: no note
    // --save-palette of one output: where the conversion leaves the palette of the
    // image it writes (count 0 when it has none); nullptr otherwise.
    Palette *usedPalette = nullptr;
};

// The line told once a run when a 16-bit input is written at 8 bits without being
// asked; a batch's workers each may tell it, and the tool prints it once.
extern const char wideSamplesNote[];

// What one conversion reads: an opened input, and for a PCX input the image the module
// is given (the file, or one page of a DCX file).
struct ConvertSource {
    InputFile *file;
    InputImage image;
    // A DCX page is a PCX image; a GIF or TIFF page is of its file's format.
    Format format() const
    {
        return image.page && file->format() == Format::Dcx ? Format::Pcx : file->format();
    }
};

// Whether a conversion to outFormat reads the image once (then a PNM stream needs no
// copy): not when its colours may have to be counted first.
bool ReadsOnce(Format outFormat, const ConvertSettings &settings);

// Converts source to out (of outFormat): the output appears under its name only when
// complete, or with --partial when the module's read failed after some lines (then
// false with failure->partialLines set, and failure->fullBytes when cut to them). False with *failure set otherwise; memory
// that runs out throws std::bad_alloc.
// look: what the decision on out saw there (DecideOutput), for its creation.
bool ConvertFile(const PcxModule &module, ConvertSource &source, const std::string &out,
                 Format outFormat, const ConvertSettings &settings, FileFailure *failure,
                 const OutputLook *look = nullptr);

// Reads source's image once, top row first, as RGB rows (3 bytes a pixel): start is
// told the image's size before the first row; either callback returns false to stop.
// Only a row's worth of the image is held at a time. False with *failure set when the
// input cannot be read (or a callback stopped the read).
bool ReadRgbRows(const PcxModule &module, ConvertSource &source, const ConvertSettings &settings,
                 const std::function<bool(const ImageInfo &info)> &start,
                 const std::function<bool(const uint8_t *row)> &onRow, FileFailure *failure);

// source as one PCX page of a DCX output: written by the module into a scratch file
// made for its size, left in *page for the caller to copy and close. As ConvertFile
// for --partial (the page is there, and the result is false).
bool ConvertToPcxPage(const PcxModule &module, ConvertSource &source,
                      const ConvertSettings &settings, HFILE *page, FileFailure *failure);

#ifdef Q32PCX_WITH_TIFF
class TiffPagesWriter;
// source as the next page of a multi-page TIFF output, in the form a .tif output keeps; as
// ConvertFile for --partial.
bool ConvertToTiffPage(const PcxModule &module, ConvertSource &source, const ConvertSettings &settings,
                       TiffPagesWriter *pages, FileFailure *failure);
#endif
// --shared's first pass over one image: its colours added to *histogram (with --partial,
// the rows a partial output fills in too). False with *failure set.
bool CountImageColours(const PcxModule &module, ConvertSource &source,
                       const ConvertSettings &settings, ColourHistogram *histogram,
                       FileFailure *failure);
