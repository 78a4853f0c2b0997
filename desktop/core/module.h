// The module of the front ends: Q32PCX.FIO at the absolute path fixed when the front end
// was built or installed, loaded once a process and never unloaded (the libraries that
// load a front end may unload it, the module's handle stays valid).
#pragma once

#include <string>

#include "host/host.h"

// The path fixed in this build of the front end (desktop/core/module_path.cpp).
const char *DesktopModulePath();

// The loaded module, or nullptr with *error saying why. Call with the module's lock held
// (HostModuleCall).
const PcxModule *DesktopModule(std::string *error);
