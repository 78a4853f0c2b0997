// The module loaded once for the whole run, and the shared helpers.
#include "loaded_module.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

// The folder is made on the first call and its path kept in a static, so later calls in the run
// get the same one.
std::filesystem::path RunFolder()
{
    static std::filesystem::path folder = [] {
        std::filesystem::path made = std::filesystem::temp_directory_path() /
                                     ("q32_integration_" +
                                      std::to_string(std::chrono::steady_clock::now()
                                                         .time_since_epoch()
                                                         .count()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

// GoogleTest runs TearDown after the last test. If no test asked for the folder, RunFolder makes
// it here just before it is removed.
struct RunCleanup : ::testing::Environment {
    void TearDown() override
    {
        // With an error_code, remove_all reports a failed delete through it instead of throwing.
        std::error_code ignored;
        std::filesystem::remove_all(RunFolder(), ignored);
    }
};
::testing::Environment *const cleanup = ::testing::AddGlobalTestEnvironment(new RunCleanup);

}  // namespace

// The load is tried once, on the first call; module and error stand before loaded because its
// initialiser fills them. After a failed load each call adds a test failure and still returns the
// module object.
const PcxModule &Module()
{
    static PcxModule module;
    static std::string error;
    static bool loaded = [] {
        HostCollectReports();
        return LoadPcxModule(DefaultModulePath().c_str(), &module, &error);
    }();
    if (!loaded)
        ADD_FAILURE() << "cannot load the module: " << error;
    return module;
}

std::string TemporaryPath(const std::string &name)
{
    return (RunFolder() / name).string();
}

// The ASSERT leaves this helper alone; the calling test runs on after a failed open.
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadBytes(const std::string &path)
{
    std::vector<uint8_t> bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back((uint8_t)c);
    std::fclose(file);
    return bytes;
}

std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed, unsigned modulo)
{
    std::vector<uint8_t> bytes(count);
    // A xorshift state of 0 would stay 0; the + 1 makes seed 0 start from 1. The modulo must not
    // be 0.
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t &byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = (uint8_t)((state >> 8) % modulo);
    }
    return bytes;
}

std::vector<uint8_t> PcxHeaderBytes(int bitsPerPlane, int planes, int version, int width,
                                    int height, int bytesPerLine, int paletteInfo)
{
    std::vector<uint8_t> header(128, 0);
    // Low byte first: 332, for a width of 333, is stored as 0x4C 0x01.
    auto word = [&](size_t at, int value) {
        header[at] = (uint8_t)(value & 0xFF);
        header[at + 1] = (uint8_t)((value >> 8) & 0xFF);
    };
    header[0] = 10;
    header[1] = (uint8_t)version;
    header[2] = 1;
    header[3] = (uint8_t)bitsPerPlane;
    // The left and top edges stay 0, so the right and bottom edges are the size less one.
    word(8, width - 1);
    word(10, height - 1);
    word(12, 72);
    word(14, 72);
    header[65] = (uint8_t)planes;
    word(66, bytesPerLine);
    word(68, paletteInfo);
    return header;
}

// Old reports are dropped first so that reports holds this file's own. For a refused file block
// keeps its zeros.
IdentifiedFile::IdentifiedFile(const std::string &path)
{
    HostTakeReports();
    std::string error;
    accepted = HostIdentifyFile(Module(), path.c_str(), &image, &error);
    if (accepted)
        HostCopyFileData(image.fileData, &block);
    reports = HostTakeReports();
}

IdentifiedFile::~IdentifiedFile()
{
    HostReleaseImage(&image);
}

// The callback copies bytesPerLine bytes from each line, so the caller must not ask for more than
// the module hands over. Returning 1 lets the read go on.
ReadLines ReadAllLines(const IdentifiedFile &file, size_t bytesPerLine)
{
    ReadLines read;
    read.result = HostReadLines(Module(), file.image,
                                [&](INT index, const BYTE *line, INT, DWORD flags) -> INT {
                                    // Lines must come in order from 0 with no gaps.
                                    EXPECT_EQ(index, (INT)read.lines.size());
                                    read.lines.emplace_back(line, line + bytesPerLine);
                                    read.flags.push_back(flags);
                                    return 1;
                                });
    return read;
}
