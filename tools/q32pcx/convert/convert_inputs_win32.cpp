// Planning a run's inputs on Windows.
#include "tools/q32pcx/convert/convert_inputs_platform.h"

#include "tools/q32pcx/files/file_identity.h"
#include "tools/q32pcx/formats/pcx/dcx_input.h"

InputGlance GlanceAtInput(const std::string &in, bool lookInside)
{
    InputGlance glance;
    glance.identity = FileIdentityKey(in);  // by handle: stat has no file index there
    if (lookInside && IsDcxFile(in.c_str()))
        glance.format = Format::Dcx;
    return glance;
}
