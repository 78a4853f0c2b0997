// The version of the module the tool loaded, from the module's version resource.
#pragma once

#include <string>

#include "host/host.h"

// "3.0.0.0" (FILEVERSION major.minor.build.revision) of the loaded module at path; empty
// when it has no version resource.
std::string ModuleVersion(const PcxModule &module, const std::string &path);
