// The fuzz targets as plain tests: every seed file named on the command line, or
// found in a folder named there, goes once through LLVMFuzzerTestOneInput. A
// finding aborts, like the fuzzer itself; no seed at all is a failure too.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int RunSeed(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    int seeds = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(path))
                if (entry.is_regular_file())
                    seeds += RunSeed(entry.path());
        } else if (std::filesystem::is_regular_file(path)) {
            seeds += RunSeed(path);
        }
    }
    std::printf("%d seed files run without a finding\n", seeds);
    return seeds > 0 ? 0 : 1;
}
