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

// File names are appended directly, so the closing slash is needed.
const std::string readFixtures = std::string(Q32_FIXTURE_ROOT) + "/read/";

using testsupport::HostLinesAsRgb;
using testsupport::LoadPpm;
using testsupport::RgbImage;
using testsupport::ManifestLine;

std::vector<ManifestLine> LoadManifest()
{
    return testsupport::LoadReadManifest(readFixtures);
}

// Gives the bytes of one line as the module delivers it. One-bit images stay packed and use the
// layout's line length; the rest come as three bytes a pixel at 24 bits and otherwise one, so 10
// pixels of a 16-colour image take 10 bytes, not 5.
size_t LineBytes(const FileData &block)
{
    if (block.bitsPerPixel == 1)
        return block.layout.bytesPerLine;
    return (size_t)block.width * (block.bitsPerPixel == 24 ? 3 : 1);
}

TEST(Fixtures, FilesOfIndependentWritersReadAsIndependentReadersSeeThem)
{
    std::vector<ManifestLine> manifest = LoadManifest();
    // An empty manifest would let the loop pass without checking anything.
    ASSERT_GE(manifest.size(), 20u) << "no manifest in " << readFixtures;
    for (const ManifestLine &line : manifest) {
        SCOPED_TRACE(line.file + " (" + line.note + ")");
#ifndef _WIN32
        // Declared before file, so it is destroyed after it and checks once the file's own cleanup
        // is done.
        NothingLeftBehind nothingLeft;
#endif
        IdentifiedFile file(readFixtures + line.file);
        std::vector<HostReport> reports = file.reports;
        // Stays 0 if the file is refused at identification, which satisfies the check for failed
        // files below.
        INT result = 0;
        RgbImage got;
        if (file.accepted) {
            // The entries are fetched before the pixels are read, because a read that fails
            // deletes the palette.
            std::vector<PALETTEENTRY> palette = HostPaletteEntries(file.block.palette);
            ReadLines read = ReadAllLines(file, LineBytes(file.block));
            result = read.result;
            // Reports from the read are added after those from identification, so the manifest's
            // outcome covers both stages in order.
            std::vector<HostReport> more = HostTakeReports();
            reports.insert(reports.end(), more.begin(), more.end());
            got = HostLinesAsRgb(file.block.dataType, file.block.width, palette, read.lines);
        }
        // Any outcome other than "ok" is itself the expected report text. Such a line ends here,
        // with no picture to compare.
        if (line.outcome != "ok") {
            EXPECT_LE(result, 0);
            EXPECT_EQ(ReportContexts(reports), line.outcome);
            continue;
        }
        ASSERT_TRUE(file.accepted) << ReportContexts(reports);
        EXPECT_GT(result, 0);
        EXPECT_EQ(ReportContexts(reports), "");
        RgbImage expected = LoadPpm(readFixtures + line.expected);
        // Stops an unreadable reference picture from matching an equally empty result.
        ASSERT_FALSE(expected.rgb.empty()) << line.expected;
        EXPECT_EQ(got.width, expected.width);
        EXPECT_EQ(got.height, expected.height);
        EXPECT_TRUE(got.rgb == expected.rgb);
    }
}

}  // namespace
