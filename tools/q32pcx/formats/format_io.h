// The six formats beside PCX, PNG and PNM by their Format: whether this build has each,
// and the reader or writer of a file of one.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "tools/q32pcx/formats/formats.h"
#include "tools/q32pcx/image/image_formats.h"

// Whether this build reads and writes the format (BMP and TGA always; GIF, TIFF, JPEG and
// WebP where their libraries are built in). False with *failure saying so otherwise (a
// failure of kind: a reader's input, a writer's output).
bool FormatAvailable(Format format, FileFailure *failure, FailureKind kind = FailureKind::Input);

// A reader for a file of one of the six formats; nullptr with *failure (an input's).
std::unique_ptr<RowReader> OpenFormatReader(Format format, FILE *file, const ReadRequest &request,
                                            FileFailure *failure);
// The pages of a GIF or TIFF file (1 for the other formats); 0 with *failure when the file
// cannot be read so far. The file is closed.
int CountFormatPages(Format format, FILE *file, FileFailure *failure);

// A writer of one of BMP, GIF, TIFF, JPEG, WebP for rows of info.form (what the output's
// target planned: BMP and TIFF any form but 16-bit RGB, GIF indexed, JPEG grey or RGB,
// WebP RGB); nullptr with *failure (an output's).
std::unique_ptr<RowWriter> CreateFormatWriter(Format format, FILE *file, const ImageInfo &info,
                                              const WriteRequest &request, FileFailure *failure);

