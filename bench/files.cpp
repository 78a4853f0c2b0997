// Whole reads and writes through the module's exports: Q32PCX.FIO loaded by the
// reference host (host/), files in tmpfs, every layout it reads and every data type
// it writes. Bytes per second count the pixel bytes that cross the line callbacks.
//
// Q32_BENCH_WIDTH x Q32_BENCH_HEIGHT pixels (8000 x 1000); Q32_BENCH_TINY=1 for the
// CI's smoke run; the files go to Q32_BENCH_DIR (/dev/shm) and are removed afterwards.
// Q32_BENCH_READ=PATH:PATH... reads those files too (the pictures of other tools).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/pcx_images.h"
#include "host/host.h"

namespace {

using bench::Bytes;

// Times whole-file reads and writes through the loaded module with Google Benchmark. Prepare makes
// a directory for this process, loads the module, writes one input file per layout and registers
// the benchmarks; the library then runs them, and CleanUp deletes the files and unloads the
// module. The registered lambdas run only after Prepare has returned, so they carry their own
// copies of its locals, while the module, the directory and the list of files are shared through
// these globals.
PcxModule module;
std::string directory;
// Paths that CleanUp unlinks. Files named in Q32_BENCH_READ are never added, so they stay on disk.
std::vector<std::string> created;

using bench::EnvSize;

DWORD Width()
{
    // The static makes the environment count once, at the first call, so the files written and the
    // sizes expected of them agree for the whole run.
    static const DWORD width = EnvSize("Q32_BENCH_WIDTH", 8000, 64);
    return width;
}

DWORD Height()
{
    static const DWORD height = EnvSize("Q32_BENCH_HEIGHT", 1000, 8);
    return height;
}

std::string PathOf(const std::string &name)
{
    return directory + "/" + name;
}

bool WriteFile(const std::string &path, const Bytes &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write; it
    // also flushes, so its result decides whether the last buffered bytes got out.
    return std::fclose(f) == 0 && ok;
}

// Reads the file at path whole, line by line; hostBytes: the bytes of one read's lines.
void BM_FileRead(benchmark::State &state, const std::string &path, DWORD height,
                 int64_t hostBytes)
{
    // Each iteration identifies, reads and releases the file afresh, so opening and parsing are
    // part of the measured time.
    for (auto _ : state) {
        HostImage image;
        std::string error;
        if (!HostIdentifyFile(module, path.c_str(), &image, &error)) {
            state.SkipWithError(("not identified: " + error).c_str());
            break;
        }
        DWORD lines = 0;
        // The callback only counts the lines. The count is compared with the expected height
        // below, so that a read that stops early is not reported as throughput.
        INT result = HostReadLines(module, image, [&lines](INT, const BYTE *line, INT, DWORD) {
            benchmark::DoNotOptimize(line);
            ++lines;
            return 1;
        });
        // Released before the result is looked at, so a failed read gives its image back too.
        HostReleaseImage(&image);
        if (result <= 0 || lines != height) {
            state.SkipWithError("the read failed");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * hostBytes);
}

// A PCX file of someone else's (Q32_BENCH_READ): its height and the bytes its lines
// give the host, from its header; false when it is not a layout of bench::layouts.
bool ForeignFile(const std::string &path, DWORD *height, int64_t *hostBytes)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    BYTE h[128];
    const bool whole = std::fread(h, 1, sizeof h, f) == sizeof h;
    std::fclose(f);
    if (!whole)
        return false;
    // Corners are 16-bit little-endian and inclusive, hence the + 1: bytes 0x3F, 0x1F give 7999,
    // and with a left edge of 0 the width is 8000.
    const DWORD width = (DWORD)(h[8] | h[9] << 8) - (DWORD)(h[4] | h[5] << 8) + 1;
    *height = (DWORD)(h[10] | h[11] << 8) - (DWORD)(h[6] | h[7] << 8) + 1;
    // The first layout with the same bits per plane and number of planes wins.
    for (const bench::Layout &layout : bench::layouts)
        if (layout.bitsPerPlane == h[3] && layout.planes == h[65]) {
            *hostBytes = (int64_t)bench::HostReadLineBytes(layout, width) * *height;
            return true;
        }
    return false;
}

void BM_FileWrite(benchmark::State &state, int typeIndex)
{
    const bench::WriteType &type = bench::writeTypes[typeIndex];
    const std::string path = PathOf(std::string("write-") + type.name + ".pcx");
    // The library may call this function several times to settle the iteration count, so the same
    // path can be listed more than once; a repeated unlink merely fails.
    created.push_back(path);
    const DWORD width = Width(), height = Height();
    // The host's lines, made once: the benchmark measures the module, not the picture.
    const size_t lineBytes = bench::HostLineBytes(type, width);
    std::vector<uint8_t> lines(lineBytes * height);
    for (DWORD y = 0; y < height; ++y)
        bench::HostLine(type, width, y, lines.data() + y * lineBytes);
    std::vector<PALETTEENTRY> entries(type.dataType == Indexed16 ? 16 : 256);
    // The red value is the index itself, so no two entries are equal; entry 100 is (100, 44, 155),
    // as 300 wraps to 44 in a byte.
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = {(BYTE)i, (BYTE)(i * 3), (BYTE)(255 - i), 0};
    const bool indexed = type.dataType == Indexed16 || type.dataType == Indexed256;
    for (auto _ : state) {
        // Palette, file data and output file are made anew in each iteration and so belong to the
        // measured time. Types that are not indexed pass 0 as the palette.
        DWORD palette = indexed ? HostCreatePalette(entries) : 0;
        HGLOBAL fileData = HostNewFileData((INT)width, (INT)height, 720000, 720000, type.dataType,
                                           palette);
        HFILE file = HostCreateFile(path.c_str());
        // The callback hands out a pointer into the prepared lines, row index at index *
        // lineBytes, and copies nothing itself.
        INT result = HostWriteLines(module, file, fileData,
                                    [&](INT index, INT, DWORD, const void **line) -> INT_PTR {
                                        *line = lines.data() + (size_t)index * lineBytes;
                                        return 1;
                                    });
        HostCloseFile(file);
        HostFreeFileData(fileData);
        if (result != 1) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    // Four bytes of every line are left out of the count: a lineBytes of 24004 over 1000 lines
    // counts as 24,000,000 bytes per iteration.
    state.SetBytesProcessed((int64_t)state.iterations() *
                            (int64_t)((lineBytes - 4) * height));
}

bool Prepare()
{
    const char *dir = std::getenv("Q32_BENCH_DIR");
    // The process id keeps runs at the same time apart; an unset or empty Q32_BENCH_DIR falls back
    // to /dev/shm.
    directory = std::string(dir && *dir ? dir : "/dev/shm") + "/q32bench-files-" +
                std::to_string(getpid());
    if (mkdir(directory.c_str(), 0700) != 0) {
        std::perror(directory.c_str());
        return false;
    }
    std::string error;
    if (!LoadPcxModule(DefaultModulePath().c_str(), &module, &error)) {
        std::fprintf(stderr, "q32_bench_files: %s\n", error.c_str());
        return false;
    }
    HostCollectReports();
    const int layoutCount = (int)(sizeof bench::layouts / sizeof bench::layouts[0]);
    for (int i = 0; i < layoutCount; ++i) {
        const bench::Layout &layout = bench::layouts[i];
        const std::string path = PathOf(std::string("read-") + layout.name + ".pcx");
        if (!WriteFile(path, bench::PcxFile(layout, Width(), Height()))) {
            std::perror(path.c_str());
            return false;
        }
        created.push_back(path);
        const DWORD height = Height();
        const int64_t hostBytes = (int64_t)bench::HostReadLineBytes(layout, Width()) * height;
        benchmark::RegisterBenchmark(
            (std::string("BM_FileRead/") + layout.name).c_str(),
            [path, height, hostBytes](benchmark::State &state) {
                BM_FileRead(state, path, height, hostBytes);
            })
            ->Unit(benchmark::kMillisecond);
    }
    // Files made by other tools, as "PATH:PATH:...": BM_ReadFile/NAME, NAME the file's.
    const char *foreign = std::getenv("Q32_BENCH_READ");
    // Cuts one path off the front per round: "a.pcx:b.pcx" gives "a.pcx" and leaves "b.pcx", which
    // has no colon, is taken whole and empties the list. A path can't contain a colon itself, and
    // one file that ForeignFile rejects ends the whole preparation.
    for (std::string list = foreign ? foreign : ""; !list.empty();) {
        const size_t colon = list.find(':');
        const std::string path = list.substr(0, colon);
        list = colon == std::string::npos ? "" : list.substr(colon + 1);
        DWORD height = 0;
        int64_t hostBytes = 0;
        if (!ForeignFile(path, &height, &hostBytes)) {
            std::fprintf(stderr, "q32_bench_files: %s: not a layout it knows\n", path.c_str());
            return false;
        }
        // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path becomes the name.
        const std::string name = path.substr(path.rfind('/') + 1);
        benchmark::RegisterBenchmark(("BM_ReadFile/" + name).c_str(),
                                     [path, height, hostBytes](benchmark::State &state) {
                                         BM_FileRead(state, path, height, hostBytes);
                                     })
            ->Unit(benchmark::kMillisecond);
    }
    const int typeCount = (int)(sizeof bench::writeTypes / sizeof bench::writeTypes[0]);
    for (int i = 0; i < typeCount; ++i)
        benchmark::RegisterBenchmark(
            (std::string("BM_FileWrite/") + bench::writeTypes[i].name).c_str(),
            [i](benchmark::State &state) { BM_FileWrite(state, i); })
            ->Unit(benchmark::kMillisecond);
    return true;
}

// Also runs after a Prepare that failed halfway, hence the test of module.library. The files go
// first because rmdir removes only an empty directory.
void CleanUp()
{
    for (const std::string &path : created)
        unlink(path.c_str());
    rmdir(directory.c_str());
    if (module.library)
        UnloadPcxModule(&module);
}

}  // namespace

// Initialize takes the library's own flags out of argv, so whatever is left is reported as unknown
// before Prepare has created anything. The exit status follows Prepare alone.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    bool ready = Prepare();
    if (ready)
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CleanUp();
    return ready ? 0 : 1;
}
