// A front end loaded as a plug-in (dlopen, as gdk-pixbuf and Python load theirs) that loads
// the module and keeps it until the process exits: the libraries it brought in end before
// the module's destructor runs, and the process must still end cleanly (exit status 0).
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "desktop/pillow/shim.h"

using Decode = decltype(&q32pcx_decode);
using Free = decltype(&q32pcx_free);

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kept_loaded SHIM FILE.pcx\n");
        return 2;
    }
    void *shim = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto decode = shim ? (Decode)dlsym(shim, "q32pcx_decode") : nullptr;
    auto release = shim ? (Free)dlsym(shim, "q32pcx_free") : nullptr;
    if (!decode || !release) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    q32pcx_info info{};
    void *image = nullptr;
    char error[256] = "";
    if (!decode(bytes.data(), bytes.size(), 0, 1, &info, &image, error, sizeof error)) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    release(image);
    return info.width > 0 ? 0 : 1;
}
