// The version of the module the tool loaded, from the module's version resource.
#pragma once

#include <string>

#include "host/host.h"

// "3.0.0.0" (FILEVERSION major.minor.build.revision) of the loaded module at path; empty
// when it has no version resource.
std::string ModuleVersion(const PcxModule &module, const std::string &path);

// Each platform's half (module_version_posix.cpp, module_version_win32.cpp): the four
// parts of FILEVERSION of the loaded module at path; false when it has none.
bool ModuleFileVersion(const PcxModule &module, const std::string &path, unsigned parts[4]);
