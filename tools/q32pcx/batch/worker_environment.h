// What the tool hands down to its workers by name (worker_environment_posix.cpp,
// worker_environment_win32.cpp): natively nothing, forked workers have the tool's
// memory; on Windows each worker is the tool started again, and finds it in its
// environment.
#pragma once

#include <string>

// name set to *value for the workers started after, or unset when value is nullptr.
void HandToWorkers(const char *name, const std::string *value);
