// One conversion on Windows.
#include "tools/q32pcx/convert/convert_platform.h"

std::unique_ptr<RowReader> PngRowsAhead(std::unique_ptr<RowReader> reader)
{
    return reader;
}
