/*
 * Writes a palette as text or as a small indexed swatch image, chosen by the extension.
 * SavePaletteFile creates the output, hands it to one of three writers and commits it only when
 * that writer succeeded. Both image writers take their size and palette from SwatchInfo and
 * compute the pixels row by row with SwatchRow, so the whole swatch is never held in memory.
 */
#include "tools/q32pcx/convert/palette_save.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/q32pcx/convert/convert_rows.h"
#include "tools/q32pcx/files/output_file.h"
#include "tools/q32pcx/files/path_name.h"
#include "tools/q32pcx/formats/formats.h"
#include "tools/q32pcx/formats/palette/palette_formats.h"
#include "tools/q32pcx/formats/pcx/pcx_io.h"
#include "tools/q32pcx/image/image_io.h"

namespace {

constexpr int cellPixels = 8, cellsPerRow = 16;

std::string ExtensionOf(const std::string &path)
{
    size_t dot = ExtensionStart(path);
    return dot == path.size() ? std::string() : Lower(path.substr(dot + 1));
}

ImageInfo SwatchInfo(const Palette &palette)
{
    ImageInfo info;
    // Fewer than 16 entries make a narrower image: 5 entries give 40 × 8 pixels, 20 give 128 × 16,
    // the rows of cells being rounded up.
    int columns = palette.count < cellsPerRow ? palette.count : cellsPerRow;
    info.width = cellPixels * columns;
    info.height = cellPixels * ((palette.count + cellsPerRow - 1) / cellsPerRow);
    info.form = PixelForm::Indexed8;
    info.paletteCount = palette.count;
    std::memcpy(info.palette, palette.rgb, 3 * (size_t)palette.count);
    return info;
}

// Row y of the swatch: each cell its entry's index; past the last entry, entry 0.
void SwatchRow(const ImageInfo &info, int y, uint8_t *row)
{
    for (int x = 0; x < info.width; ++x) {
        // With 20 entries, the pixel at x 70, y 9 falls in cell 1 × 16 + 8 = 24, past the last
        // entry, and so gets index 0.
        int entry = (y / cellPixels) * cellsPerRow + x / cellPixels;
        row[x] = (uint8_t)(entry < info.paletteCount ? entry : 0);
    }
}

bool WriteText(OutputFile *output, const std::string &bytes, FileFailure *failure)
{
    FILE *stream = output->TakeStream(failure);
    if (!stream)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // The close comes first in the test so that it happens after a short write too. Its result
    // counts because buffered bytes may fail only then.
    written = std::fclose(stream) == 0 && written;
    return written || FailOutput(failure, "cannot write the palette");
}

bool WritePng(OutputFile *output, const ImageInfo &info, FileFailure *failure)
{
    FILE *stream = output->TakeStream(failure);
    if (!stream)
        return false;
    std::unique_ptr<RowWriter> writer = CreatePngWriter(stream, info, failure, 9);
    if (!writer)
        return false;
    std::vector<uint8_t> row((size_t)info.width);
    for (int y = 0; y < info.height; ++y) {
        SwatchRow(info, y, row.data());
        if (!writer->WriteRow(row.data())) {
            *failure = writer->failure();
            return false;
        }
    }
    // Finish can fail after every row went well, so the file counts as written only once it
    // succeeds.
    if (!writer->Finish()) {
        *failure = writer->failure();
        return false;
    }
    return true;
}

bool WritePcx(const PcxModule &module, OutputFile *output, const ImageInfo &info,
              FileFailure *failure)
{
    Target type = AutomaticPcxTarget(info);
    ImageInfo target;
    if (!PlanTarget(info, type, &target, failure))
        return false;
    // The PCX target may have another form than the swatch's one byte a pixel, so each row is made
    // as indices and then converted.
    RowConverter converter(info, target);
    std::vector<uint8_t> row((size_t)info.width);
    int y = 0;
    // y moves on with each call, so this relies on being asked for the rows once each, from the
    // top down.
    auto fill = [&](uint8_t *line) {
        SwatchRow(info, y++, row.data());
        converter.Convert(row.data(), line);
        return true;
    };
    FileFailure written;
    if (WritePcxFile(module, output->handle(), target, TargetDataType(type), fill, &written))
        return true;
    // The module's own sentence, in the one line the palette's failure is told in.
    return FailOutput(failure, !written.reports.empty() ? written.reports.back().text
                                                        : written.message);
}

}  // namespace

bool SavesPaletteTo(const std::string &path)
{
    std::string ext = ExtensionOf(path);
    PaletteText kind;
    return PaletteTextOfExtension(ext, &kind) || ext == "pcx" || ext == "png";
}

// What is neither a text palette nor "png" is written as PCX, so a caller tests the path with
// SavesPaletteTo first.
bool SavePaletteFile(const PcxModule &module, const std::string &path, const Palette &palette,
                     FileFailure *failure)
{
    // Checked before a file is created: SwatchInfo copies count entries into the image's palette,
    // and an index has to fit in a byte.
    if (palette.count < 1 || palette.count > 256)
        return FailInput(failure, "no palette to save");
    OutputFile output;
    if (!output.Create(path, failure))
        return false;
    std::string ext = ExtensionOf(path);
    PaletteText kind;
    bool written;
    if (PaletteTextOfExtension(ext, &kind))
        written = WriteText(&output, FormatPaletteFile(palette, kind), failure);
    else if (ext == "png")
        written = WritePng(&output, SwatchInfo(palette), failure);
    else
        written = WritePcx(module, &output, SwatchInfo(palette), failure);
    return written && output.Commit(failure);
}
