// PCX files for `convert`, read and written only through the module's exports
// (qfPcxGetFileData, qfPcxFileRead, qfPcxFileWrite) by way of the reference host.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "tools/q32pcx/formats/pcx/dcx_input.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/image/image_io.h"

// A PCX file that the module has identified, with its image in our terms.
struct PcxSource {
    HostImage image;
    ImageInfo info;
    PcxSource() = default;
    PcxSource(const PcxSource &) = delete;
    PcxSource &operator=(const PcxSource &) = delete;
    ~PcxSource() { HostReleaseImage(&image); }
};

// A PCX file, or a page of a DCX file, identified by the module. bytes: a whole-file
// input's bytes as the input handed them over, which the source takes (nullptr: opened
// here by its path).
bool OpenPcxSource(const PcxModule &module, const InputImage &input, PcxSource *source,
                   FileFailure *failure, InputSource *bytes = nullptr);
// A file as one PCX image, whatever it holds.
bool OpenPcxSource(const PcxModule &module, const char *path, PcxSource *source,
                   FileFailure *failure);

// Reads every line through the module and hands each to onRow in source.info's form
// (a 1-bit line with the bits behind the last pixel cleared). onRow returns false to
// stop the read; then *failure keeps what onRow left there.
bool ReadPcxRows(const PcxModule &module, PcxSource *source,
                 const std::function<bool(const uint8_t *row)> &onRow, FileFailure *failure);

// The same read as a RowReader, for a conversion whose output is PCX too: the module
// pulls the output lines while it pushes the input lines, so the read runs on a thread
// of its own, strictly in turn with the caller (never both in the module at once).
// A failed read leaves the module's reports in *failure, which must outlive the reader.
std::unique_ptr<RowReader> PcxRowReader(const PcxModule &module, PcxSource *source,
                                        FileFailure *failure);

// Writes a PCX file of dataType through the module into file, an open, empty file the
// caller closes. info gives the size, resolution
// and, for the indexed types, the palette; fillRow writes each line, in the form of
// that data type, into a buffer with room for the file's padding, or returns false
// (then *failure keeps what fillRow left there).
bool WritePcxFile(const PcxModule &module, HFILE file, const ImageInfo &info, int dataType,
                  const std::function<bool(uint8_t *line)> &fillRow, FileFailure *failure);

// The largest image a PCX header can describe: 16-bit window fields, and an even
// byte count per 8-bit plane-line that fits 16 bits.
constexpr int pcxMaxWidth = 65534;
constexpr int pcxMaxHeight = 65535;
constexpr SizeLimits pcxSizeLimits = {"a PCX file", pcxMaxWidth, pcxMaxHeight};
