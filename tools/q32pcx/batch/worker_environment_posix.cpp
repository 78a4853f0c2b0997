// Natively forked workers have the tool's memory: nothing to hand down.
#include "tools/q32pcx/batch/worker_environment.h"

void HandToWorkers(const char *, const std::string *) {}
