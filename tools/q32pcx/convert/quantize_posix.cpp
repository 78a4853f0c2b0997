// One quantizer thread, natively: omp_set_num_threads looked up in the running process,
// where the system's libimagequant brought its OpenMP runtime.
#include "tools/q32pcx/convert/quantize_platform.h"

#include <dlfcn.h>

void OneQuantizerThread()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    using SetThreads = void (*)(int);
    if (void *set = dlsym(RTLD_DEFAULT, "omp_set_num_threads"))
        reinterpret_cast<SetThreads>(set)(1);
}
