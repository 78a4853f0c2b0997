// The module linked into the same WebAssembly file: its exports taken at link time, in
// the reference host's table, instead of loaded by path.
#pragma once

#include "host/host.h"

// The module, with the host's report collector installed.
const PcxModule &LinkedModule();
