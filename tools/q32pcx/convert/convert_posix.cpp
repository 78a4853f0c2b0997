// One conversion, natively.
#include "tools/q32pcx/convert/convert_platform.h"

#include "tools/q32pcx/formats/read_ahead.h"

std::unique_ptr<RowReader> PngRowsAhead(std::unique_ptr<RowReader> reader)
{
    // The condition is evaluated before either move, so info() still has its reader.
    return WorthReadingAhead(reader->info()) ? ReadRowsAhead(std::move(reader)) : std::move(reader);
}
