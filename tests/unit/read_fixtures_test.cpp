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

const std::string fixtureDir = std::string(Q32_FIXTURE_DIR) + "/read/";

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

struct Image {
    int width = 0, height = 0;
    Bytes rgb;
};

// A P6 file as written by the script: "P6\n<w> <h>\n255\n" and the pixels.
Image LoadPpm(const std::string &path)
{
    Bytes bytes = LoadFile(path);
    Image image;
    std::string text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    size_t start = (size_t)in.tellg() + 1;
    if (magic == "P6" && maxValue == 255 && start <= bytes.size())
        image.rgb.assign(bytes.begin() + (long)start, bytes.end());
    return image;
}

// Identifies and reads the file as a host does, and applies the palette to what it receives.
Image ReadAsHost(const Bytes &content, ReportRecorder &recorder, INT *result)
{
    Image image;
    TestFile file(content);
    INT_PTR identified = qfPcxGetFileData(file.handle(), 0, 0, 0);
    *result = identified == 0 || identified == -1 ? (INT)identified : 1;
    if (identified == 0 || identified == -1)
        return image;
    HGLOBAL block = (HGLOBAL)identified;
    FileData fileData = CopyFileData(block);
    std::vector<PALETTEENTRY> palette(256);
    if (fileData.palette != 0)
        GetPaletteEntries(PaletteOf(fileData), 0, 256, palette.data());

    LineSink sink(HostLineBytes(fileData.bitsPerPixel, fileData.width));
    *result = qfPcxFileRead(file.handle(), 0, block, sink.hostArg(), sink.callback(), 0);
    ReleaseFileData(block);
    if (*result <= 0 || !recorder.reports.empty())
        return image;

    image.width = fileData.width;
    image.height = (int)sink.calls.size();
    for (const LineCall &call : sink.calls) {
        for (int x = 0; x < fileData.width; ++x) {
            BYTE r, g, b;
            if (fileData.dataType == BlackWhite) {
                r = g = b = (call.line[(size_t)x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            } else if (fileData.dataType == TrueColor24) {
                r = call.line[3 * (size_t)x];
                g = call.line[3 * (size_t)x + 1];
                b = call.line[3 * (size_t)x + 2];
            } else if (fileData.dataType == Gray256) {
                r = g = b = call.line[(size_t)x];
            } else {
                const PALETTEENTRY &entry = palette[call.line[(size_t)x]];
                r = entry.peRed;
                g = entry.peGreen;
                b = entry.peBlue;
            }
            image.rgb.insert(image.rgb.end(), {r, g, b});
        }
    }
    return image;
}

using testsupport::ManifestLine;

std::vector<ManifestLine> LoadManifest()
{
    return testsupport::LoadReadManifest(fixtureDir);
}

TEST(ReadFixtures, PixelsEqualIndependentReaders)
{
    std::vector<ManifestLine> manifest = LoadManifest();
    ASSERT_GE(manifest.size(), 20u) << "manifest missing in " << fixtureDir;
    for (const ManifestLine &line : manifest) {
        SCOPED_TRACE(line.file + " (" + line.note + ")");
        Bytes content = LoadFile(fixtureDir + line.file);
        ASSERT_FALSE(content.empty());
        ReportRecorder recorder;
        INT result = 0;
        Image got = ReadAsHost(content, recorder, &result);
        if (line.outcome != "ok") {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(recorder.contexts(), line.outcome);
            continue;
        }
        EXPECT_GT(result, 0);
        EXPECT_EQ(recorder.contexts(), "");
        Image expected = LoadPpm(fixtureDir + line.expected);
        ASSERT_FALSE(expected.rgb.empty());
        EXPECT_EQ(got.width, expected.width);
        EXPECT_EQ(got.height, expected.height);
        ASSERT_EQ(got.rgb.size(), expected.rgb.size());
        size_t differing = 0;
        size_t first = 0;
        for (size_t i = 0; i < got.rgb.size(); ++i)
            if (got.rgb[i] != expected.rgb[i] && differing++ == 0)
                first = i;
        EXPECT_EQ(differing, 0u) << "first at pixel " << first / 3;
    }
}

}  // namespace
