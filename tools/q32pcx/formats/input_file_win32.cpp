// An input of `convert` or `info` on Windows: a named file is looked at by its path.
#include "tools/q32pcx/formats/input_file.h"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

#include "tools/q32pcx/formats/input_file_platform.h"

void ReadStandardInputAsBinary()
{
    _setmode(_fileno(stdin), _O_BINARY);
}

InputFile::Opened InputFile::OpenNamed(const std::string &, FILE **, FileFailure *)
{
    return Opened::NotOpened;
}
