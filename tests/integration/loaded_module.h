// The module file built beside the tests, loaded once through the reference host,
// and what the tests share: temporary files, report checks, pixel patterns.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

// The loaded module; the test fails at once when it cannot be loaded.
const PcxModule &Module();

// A file under a folder of the test run's own, removed at the end of the run.
std::string TemporaryPath(const std::string &name);
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes);
std::vector<uint8_t> ReadBytes(const std::string &path);

// Seeded pseudo-random bytes, the same on every run and in both lanes.
std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed, unsigned modulo = 256);

// A valid 128-byte PCX header for tests that patch one field.
std::vector<uint8_t> PcxHeaderBytes(int bitsPerPlane, int planes, int version, int width,
                                    int height, int bytesPerLine, int paletteInfo = 1);

// A file identified through the host, released at the end of the scope.
class IdentifiedFile {
public:
    explicit IdentifiedFile(const std::string &path);
    ~IdentifiedFile();
    IdentifiedFile(const IdentifiedFile &) = delete;
    IdentifiedFile &operator=(const IdentifiedFile &) = delete;

    bool accepted;
    HostImage image;
    FileData block{};  // a copy taken right after identification
    std::vector<HostReport> reports;
};

// Every line the module hands over for an identified file, with the read's result.
struct ReadLines {
    INT result;
    std::vector<std::vector<uint8_t>> lines;  // the bytes of each line as handed over
    std::vector<DWORD> flags;
};
ReadLines ReadAllLines(const IdentifiedFile &file, size_t bytesPerLine);
