// Micro-benchmarks of the module's hot routines, linked from its own code (q32core),
// in bytes per second.
//
// Sizes: Q32_BENCH_WIDTH pixels per line (8000) and Q32_BENCH_LINES lines (64) per
// decoded or read image; Q32_BENCH_TINY=1 makes both tiny, for the CI's smoke run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/pcx_images.h"
#include "module/exports.h"
#include "module/globals.h"
#include "pcx/cpu.h"
#include "pcx/read/read.h"
#include "pcx/write/write.h"
#include "platform/posix/hooks.h"
#include "resources/resources.h"

namespace {

using bench::Bytes;

using bench::EnvSize;

// The static is set on the first call, so the environment is read once and every benchmark of a
// run works with the same width.
DWORD Width()
{
    static const DWORD width = EnvSize("Q32_BENCH_WIDTH", 8000, 64);
    return width;
}

DWORD Lines()
{
    static const DWORD lines = EnvSize("Q32_BENCH_LINES", 64, 4);
    return lines;
}

// Deterministic bytes of three kinds.
enum class Data { Runs, Literals, Mixed };

// The same kind, length and seed give the same bytes on every run, which keeps timings comparable.
// The last run is cut off where the line ends.
Bytes MakeLine(Data kind, size_t length, uint32_t seed)
{
    Bytes line(length);
    // A linear congruential generator that relies on unsigned wrap-around. The low bits of such a
    // generator repeat after very few steps, so next() drops the lowest eight.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    size_t i = 0;
    while (i < length) {
        switch (kind) {
        case Data::Runs: {  // runs of 8 to 63 bytes
            // next() % 56 is 0 to 55, so a run has at most 63 bytes, the largest count the six
            // bits of a PCX run token hold.
            size_t run = 8 + next() % 56;
            uint8_t v = (uint8_t)next();
            for (size_t k = 0; k < run && i < length; ++k)
                line[i++] = v;
            break;
        }
        case Data::Literals:  // every byte below 0xC0 and unlike its neighbour
            // The remainder is at most 0xBE, which leaves room for the step below: after a
            // neighbour of 0xBE a second 0xBE becomes 0xBF, still a literal. Taking % 0xC0 instead
            // could push a byte to 0xC0, which needs a run token.
            line[i] = (uint8_t)(next() % 0xBF);
            if (i > 0 && line[i] == line[i - 1])
                line[i] = (uint8_t)(line[i] + 1);
            ++i;
            break;
        case Data::Mixed:  // any byte: a quarter need a run token of their own
            line[i++] = (uint8_t)next();
            break;
        }
    }
    return line;
}

// ---- DecodeRleLine ---------------------------------------------------------------------

void BM_DecodeRleLine(benchmark::State &state, Data kind)
{
    // Rounded up to an even length, as PCX lines are: 8000 stays 8000, 8001 becomes 8002.
    const WORD bytesPerLine = (WORD)((Width() + 1) / 2 * 2);
    const DWORD lines = Lines();
    Bytes encoded;
    for (DWORD y = 0; y < lines; ++y) {
        // The line number is the seed, so the lines differ from each other. Each is encoded on its
        // own and appended, with no header before the first.
        Bytes line = MakeLine(kind, bytesPerLine, y);
        bench::EncodeLine(&encoded, line.data(), line.size());
    }
    HFILE file = PlatformOpenMemoryFile(encoded.data(), encoded.size());
    Bytes buffer(readBufferSize), dest(bytesPerLine);
    for (auto _ : state) {
        // Every iteration starts over at offset 0 with a fresh context, so the cost of
        // StartReading is part of the measured time, spread over all the lines.
        ReadContext context{file, buffer.data()};
        if (!StartReading(context, 0))
            state.SkipWithError("StartReading failed");
        for (DWORD y = 0; y < lines; ++y)
            if (!DecodeRleLine(context, dest.data(), bytesPerLine, 1))
                state.SkipWithError("DecodeRleLine failed");
        benchmark::DoNotOptimize(dest.data());
    }
    PlatformCloseMemoryFile(file);
    // Counts decoded bytes, not encoded ones, so the three kinds of data compare directly. The
    // cast comes first to make the whole product 64-bit.
    state.SetBytesProcessed((int64_t)state.iterations() * bytesPerLine * lines);
    // Encoded bytes per decoded byte. Literals that stand for themselves give 1.0; mixed data
    // comes to about 1.25, since a quarter of its bytes take two.
    state.counters["tokens_per_byte"] = (double)encoded.size() / ((double)bytesPerLine * lines);
}
BENCHMARK_CAPTURE(BM_DecodeRleLine, runs, Data::Runs);
BENCHMARK_CAPTURE(BM_DecodeRleLine, literals, Data::Literals);
BENCHMARK_CAPTURE(BM_DecodeRleLine, mixed, Data::Mixed);

// ---- EncodeRleLine ---------------------------------------------------------------------

void BM_EncodeRleLine(benchmark::State &state, Data kind)
{
    // The SSE2 and SSSE3 variants below use the same seed and width, so all three encoders work on
    // identical bytes.
    const Bytes line = MakeLine(kind, Width(), 7);
    // In the worst case every byte becomes a token of two, hence twice the length, with two bytes
    // to spare.
    Bytes out(2 * line.size() + 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeRleLine(out.data(), line.data(), (INT)line.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)line.size());
}
BENCHMARK_CAPTURE(BM_EncodeRleLine, runs, Data::Runs);
BENCHMARK_CAPTURE(BM_EncodeRleLine, literals, Data::Literals);
BENCHMARK_CAPTURE(BM_EncodeRleLine, mixed, Data::Mixed);

void BM_EncodeRleLineSse2(benchmark::State &state, Data kind)
{
    const Bytes line = MakeLine(kind, Width(), 7);
    Bytes out(2 * line.size() + 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeRleLineSse2(out.data(), line.data(), (INT)line.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)line.size());
}
BENCHMARK_CAPTURE(BM_EncodeRleLineSse2, runs, Data::Runs);
BENCHMARK_CAPTURE(BM_EncodeRleLineSse2, literals, Data::Literals);
BENCHMARK_CAPTURE(BM_EncodeRleLineSse2, mixed, Data::Mixed);

void BM_EncodeRleLineSsse3(benchmark::State &state, Data kind)
{
    // Has to come before the first call: SSSE3 instructions on a processor without them would end
    // the whole program, not just this benchmark.
    if (!CpuHasSsse3()) {
        state.SkipWithError("the processor has no SSSE3");
        return;
    }
    const Bytes line = MakeLine(kind, Width(), 7);
    Bytes out(2 * line.size() + 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeRleLineSsse3(out.data(), line.data(), (INT)line.size()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)line.size());
}
BENCHMARK_CAPTURE(BM_EncodeRleLineSsse3, runs, Data::Runs);
BENCHMARK_CAPTURE(BM_EncodeRleLineSsse3, literals, Data::Literals);
BENCHMARK_CAPTURE(BM_EncodeRleLineSsse3, mixed, Data::Mixed);

// ---- plane conversion and unpacking (bytes: one per pixel produced or consumed) -----------

void BM_PlanarToChunky(benchmark::State &state)
{
    const BYTE planes = (BYTE)state.range(0);
    const DWORD width = Width();
    // Bytes of one plane at one bit per pixel, rounded up to an even number: 8000 pixels take 1000
    // bytes, 8001 take 1002. The source holds this many for each plane.
    const INT bytesPerLine = (INT)((width + 15) / 16 * 2);
    const Bytes src = MakeLine(Data::Mixed, (size_t)bytesPerLine * planes, 3);
    Bytes dest(width + 64);
    for (auto _ : state) {
        PlanarToChunky(dest.data(), src.data(), planes, bytesPerLine, width, PlaneOrder::bitK);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * width);
}
BENCHMARK(BM_PlanarToChunky)->Arg(4)->Arg(3)->ArgName("planes");

void BM_ChunkyToPlanar(benchmark::State &state)
{
    const DWORD width = Width();
    Bytes src = MakeLine(Data::Mixed, width, 5);
    // Four planes hold four bits of a pixel, so the random bytes are cut down to indices 0 to 15.
    for (uint8_t &b : src)
        b &= 0x0F;
    Bytes dest(4 * ((width + 15) / 16 * 2) + 16);
    for (auto _ : state) {
        ChunkyToPlanar(dest.data(), src.data(), (INT)width, 4);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * width);
}
BENCHMARK(BM_ChunkyToPlanar);

void BM_UnpackNibbles(benchmark::State &state)
{
    const DWORD width = Width();
    // Two pixels share a byte and an odd last one takes a byte of its own: 8001 pixels need 4001
    // bytes.
    const Bytes src = MakeLine(Data::Mixed, (width + 1) / 2, 9);
    Bytes dest(width + 64);
    for (auto _ : state) {
        UnpackNibbles(dest.data(), src.data(), width);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * width);
}
BENCHMARK(BM_UnpackNibbles);

void BM_Unpack2Bit(benchmark::State &state)
{
    const DWORD width = Width();
    const Bytes src = MakeLine(Data::Mixed, (width + 3) / 4, 11);
    Bytes dest(width + 64);
    for (auto _ : state) {
        Unpack2Bit(dest.data(), src.data(), width);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * width);
}
BENCHMARK(BM_Unpack2Bit);

// ---- ReadImageLines: the decoder with each line form's conversion, from a memory file -----

INT WINAPI CountLine(DWORD_PTR hostArg, DWORD, INT, INT, INT, LPVOID *lines, DWORD, INT, INT)
{
    benchmark::DoNotOptimize(lines[0]);
    ++*(DWORD *)hostArg;
    return 1;
}

// Bytes: what the host receives (three per pixel for 24 bits). The literal-heavy 24-bit
// file and the 8-bit file of the same decoded bytes tell the interleave's cost apart.
void BM_ReadImageLines(benchmark::State &state, int layoutIndex)
{
    const bench::Layout &layout = bench::layouts[layoutIndex];
    const DWORD width = Width(), height = Lines();
    const Bytes file = bench::PcxFile(layout, width, height);
    HFILE handle = PlatformOpenMemoryFile(file.data(), file.size());
    // Done once, outside the timed loop, so the measurement covers reading the lines but not
    // examining the file. The result is a global memory handle when positive.
    INT_PTR block = qfPcxGetFileData(handle, 0, 0, 0);
    if (block <= 0) {
        state.SkipWithError("the module refused the file");
        return;
    }
    FileData *fileData = (FileData *)GlobalLock((HGLOBAL)block);
    for (auto _ : state) {
        // Counted anew in each iteration. The || below guarantees that the count is compared only
        // after the call has filled it, and a pass that delivers fewer or more lines than the
        // height is reported as failed.
        DWORD lines = 0;
        if (ReadImageLines(handle, fileData, &fileData->layout, (DWORD_PTR)&lines, CountLine) <= 0 ||
            lines != height)
            state.SkipWithError("the read failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() *
                            (int64_t)(bench::HostReadLineBytes(layout, width) * height));
    // The palette is a GDI object of its own that freeing the block does not release. It must go
    // first, because fileData may not be used once the block is unlocked.
    if (fileData->palette)
        DeleteObject((HGDIOBJ)(UINT_PTR)fileData->palette);
    GlobalUnlock((HGLOBAL)block);
    GlobalFree((HGLOBAL)block);
    PlatformCloseMemoryFile(handle);
}

// Registered at run time because the names come from the layout table; a layout added there gets
// its benchmark without a change here. The lambda copies i, since it runs long after the loop has
// ended.
void RegisterReads()
{
    for (int i = 0; i < (int)(sizeof bench::layouts / sizeof bench::layouts[0]); ++i)
        benchmark::RegisterBenchmark(
            (std::string("BM_ReadImageLines/") + bench::layouts[i].name).c_str(),
            [i](benchmark::State &state) { BM_ReadImageLines(state, i); });
}

}  // namespace

int main(int argc, char **argv)
{
    // The module is linked in rather than loaded as a DLL, so its attach routine has to be called
    // by hand, before any benchmark uses the module.
    ModuleAttach(PlatformRegisterModule(&q32Resources), DLL_PROCESS_ATTACH);
    RegisterReads();
    // Initialize takes the flags it knows out of argv, so whatever remains is unrecognized and
    // ends the program before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
