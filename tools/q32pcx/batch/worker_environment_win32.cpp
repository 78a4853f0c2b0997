// On Windows a worker is the tool started again: what it is handed is in its environment.
#include "tools/q32pcx/batch/worker_environment.h"

#include <windows.h>

void HandToWorkers(const char *name, const std::string *value)
{
    SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
}
