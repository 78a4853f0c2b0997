// Files from independent writers, read through the exports: the pixels the host gets, with the
// palette applied, equal what independent readers decode (tests/fixtures/read/manifest.txt,
// made by scripts/make-read-fixtures.py), or the manifest's report when the file is turned
// down.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "read_test_support.h"
#include "support/read_manifest.h"
#include "support/reports.h"

using namespace readtest;

namespace {

using testsupport::HostLinesAsRgb;
using testsupport::LoadPpm;
using testsupport::RgbImage;

// Runs every fixture of the manifest through identification and reading, then compares the result
// with what its manifest line expects. ReadAsHost hands the block from qfPcxGetFileData on to
// qfPcxFileRead, and the lines gathered by the sink become RGB bytes. The test creates a fresh
// recorder before each read, because its reports decide both whether an image is built and whether
// a refusal matches.
const std::string fixtureDir = std::string(Q32_FIXTURE_ROOT) + "/read/";

// A file that cannot be opened gives an empty result, which the test asserts against.
Bytes LoadFile(const std::string &path)
{
    Bytes bytes;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        BYTE chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(f);
    }
    return bytes;
}

// Identifies and reads the file as a host does, and applies the palette to what it receives.
RgbImage ReadAsHost(const Bytes &content, ReportRecorder &recorder, INT *result)
{
    RgbImage image;
    TestFile file(content);
    // 0 and -1 are outcomes without a block, so they pass through as the result; the 1 for a
    // handle only stands until the read overwrites it.
    INT_PTR identified = qfPcxGetFileData(file.handle(), 0, 0, 0);
    *result = identified == 0 || identified == -1 ? (INT)identified : 1;
    if (identified == 0 || identified == -1)
        return image;
    HGLOBAL block = (HGLOBAL)identified;
    FileData fileData = CopyFileData(block);
    // Starts zeroed, so entries that a shorter palette does not fill stay black.
    std::vector<PALETTEENTRY> palette(256);
    if (fileData.palette != 0)
        GetPaletteEntries(PaletteOf(fileData), 0, 256, palette.data());

    LineSink sink(HostLineBytes(fileData.bitsPerPixel, fileData.width));
    *result = qfPcxFileRead(file.handle(), 0, block, sink.hostArg(), sink.callback(), 0);
    // Palette entries and lines are copies by now, so the block can go before the early return
    // below.
    ReleaseFileData(block);
    if (*result <= 0 || !recorder.reports.empty())
        return image;

    std::vector<std::vector<uint8_t>> lines;
    for (const LineCall &call : sink.calls)
        lines.push_back(call.line);
    return HostLinesAsRgb(fileData.dataType, fileData.width, palette, lines);
}

using testsupport::ManifestLine;

std::vector<ManifestLine> LoadManifest()
{
    return testsupport::LoadReadManifest(fixtureDir);
}

TEST(ReadFixtures, PixelsEqualIndependentReaders)
{
    std::vector<ManifestLine> manifest = LoadManifest();
    // Without this an empty manifest would pass, as the loop would check nothing.
    ASSERT_GE(manifest.size(), 20u) << "manifest missing in " << fixtureDir;
    for (const ManifestLine &line : manifest) {
        SCOPED_TRACE(line.file + " (" + line.note + ")");
        Bytes content = LoadFile(fixtureDir + line.file);
        ASSERT_FALSE(content.empty());
        ReportRecorder recorder;
        INT result = 0;
        RgbImage got = ReadAsHost(content, recorder, &result);
        if (line.outcome != "ok") {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(recorder.contexts(), line.outcome);
            continue;
        }
        EXPECT_GT(result, 0);
        EXPECT_EQ(recorder.contexts(), "");
        RgbImage expected = LoadPpm(fixtureDir + line.expected);
        ASSERT_FALSE(expected.rgb.empty());
        EXPECT_EQ(got.width, expected.width);
        EXPECT_EQ(got.height, expected.height);
        // Must stop here on a mismatch, since the loop indexes both buffers by got's size.
        ASSERT_EQ(got.rgb.size(), expected.rgb.size());
        size_t differing = 0;
        size_t first = 0;
        // The count rises only on a mismatch, so first keeps the earliest index; byte 7 is
        // reported as pixel 2.
        for (size_t i = 0; i < got.rgb.size(); ++i)
            if (got.rgb[i] != expected.rgb[i] && differing++ == 0)
                first = i;
        EXPECT_EQ(differing, 0u) << "first at pixel " << first / 3;
    }
}

}  // namespace
