// The module's resources as the POSIX platform layer takes them.
#pragma once

#ifndef _WIN32
#include "platform/posix/hooks.h"

extern const PlatformResources q32Resources;
#endif
