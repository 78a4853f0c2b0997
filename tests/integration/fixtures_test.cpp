// Files written by independent tools, read from disk through the loaded module as a
// host reads them: the pixels, with the palette applied, equal what independent
// readers decode (tests/fixtures/read/manifest.txt), or the file gets the
// manifest's report.
#include <fstream>
#include <sstream>

#include "loaded_module.h"
#include "support/read_manifest.h"

#ifndef _WIN32
#include "support/platform_state.h"
#endif

namespace {

const std::string readFixtures = std::string(Q32_FIXTURE_ROOT) + "/read/";

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// "P6\n<w> <h>\n255\n" and the pixels, as the fixture script writes them.
Rgb LoadPpm(const std::string &path)
{
    std::vector<uint8_t> bytes = ReadBytes(path);
    Rgb image;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    size_t start = (size_t)in.tellg() + 1;
    if (magic == "P6" && maxValue == 255 && start <= bytes.size())
        image.pixels.assign(bytes.begin() + (long)start, bytes.end());
    return image;
}

using testsupport::ManifestLine;

std::vector<ManifestLine> LoadManifest()
{
    return testsupport::LoadReadManifest(readFixtures);
}

// The lines of an identified file as RGB, the way the host's data type says.
Rgb ToRgb(const FileData &block, const std::vector<PALETTEENTRY> &palette, const ReadLines &read)
{
    Rgb image;
    image.width = block.width;
    image.height = (int)read.lines.size();
    for (const std::vector<uint8_t> &line : read.lines)
        for (int x = 0; x < block.width; ++x) {
            uint8_t r, g, b;
            if (block.dataType == BlackWhite) {
                r = g = b = (line[(size_t)x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
            } else if (block.dataType == TrueColor24) {
                r = line[3 * (size_t)x];
                g = line[3 * (size_t)x + 1];
                b = line[3 * (size_t)x + 2];
            } else if (block.dataType == Gray256) {
                r = g = b = line[(size_t)x];
            } else {
                uint8_t index = line[(size_t)x];
                EXPECT_LT(index, palette.size()) << "index past the palette";
                PALETTEENTRY entry = index < palette.size() ? palette[index] : PALETTEENTRY{};
                r = entry.peRed;
                g = entry.peGreen;
                b = entry.peBlue;
            }
            image.pixels.insert(image.pixels.end(), {r, g, b});
        }
    return image;
}

size_t LineBytes(const FileData &block)
{
    if (block.bitsPerPixel == 1)
        return block.layout.bytesPerLine;
    return (size_t)block.width * (block.bitsPerPixel == 24 ? 3 : 1);
}

TEST(Fixtures, FilesOfIndependentWritersReadAsIndependentReadersSeeThem)
{
    std::vector<ManifestLine> manifest = LoadManifest();
    ASSERT_GE(manifest.size(), 20u) << "no manifest in " << readFixtures;
    for (const ManifestLine &line : manifest) {
        SCOPED_TRACE(line.file + " (" + line.note + ")");
#ifndef _WIN32
        NothingLeftBehind nothingLeft;
#endif
        IdentifiedFile file(readFixtures + line.file);
        std::vector<HostReport> reports = file.reports;
        INT result = 0;
        Rgb got;
        if (file.accepted) {
            std::vector<PALETTEENTRY> palette = HostPaletteEntries(file.block.palette);
            ReadLines read = ReadAllLines(file, LineBytes(file.block));
            result = read.result;
            std::vector<HostReport> more = HostTakeReports();
            reports.insert(reports.end(), more.begin(), more.end());
            got = ToRgb(file.block, palette, read);
        }
        if (line.outcome != "ok") {
            EXPECT_LE(result, 0);
            EXPECT_EQ(ReportContexts(reports), line.outcome);
            continue;
        }
        ASSERT_TRUE(file.accepted) << ReportContexts(reports);
        EXPECT_GT(result, 0);
        EXPECT_EQ(ReportContexts(reports), "");
        Rgb expected = LoadPpm(readFixtures + line.expected);
        ASSERT_FALSE(expected.pixels.empty()) << line.expected;
        EXPECT_EQ(got.width, expected.width);
        EXPECT_EQ(got.height, expected.height);
        EXPECT_TRUE(got.pixels == expected.pixels);
    }
}

}  // namespace
