// The files that independent PCX readers decode in scripts/cross-check-write.py.
// With Q32_WRITE_FIXTURE_DIR set, the matrix is written there with the expected
// pixels as PPM, PGM or PBM. Without it, the files written now are compared with
// the checksums that the committed peer results were made from, so a change to
// the writer's output shows until the peers have been run again.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "module/exports.h"
#include "support/q32misc.h"
#include "write_test_support.h"

namespace {

// Writes a fixed matrix of small random images through the export and works out, from the same
// input lines and palette, the pixels a reader should find. Matrix names the cases and gives each
// a seed, and Make turns a case into the PCX bytes and the expected Netpbm image. One test saves
// these files to a folder, the other compares checksums of newly written PCX bytes with a stored
// table. Both depend on a case giving the same bytes in every run.
struct MatrixCase {
    // Also the key of the case in the checksum table.
    std::string name;  // file name without extension
    INT dataType;
    bool withPalette;  // Gray256 only: a palette that is not the grey ramp
    INT width, height;
    // Both the palette and the lines are drawn from it.
    unsigned seed;
};

struct Kind {
    const char *name;
    INT dataType;
    bool withPalette;
};

const Kind kinds[] = {
    {"truecolor24", TrueColor24, false}, {"hicolor16", HiColor16, false},
    {"indexed256", Indexed256, true},    {"gray256", Gray256, false},
    {"gray256-palette", Gray256, true},  {"indexed16", Indexed16, true},
    {"blackwhite", BlackWhite, false},
};

// Seven kinds, nine widths and two heights make 126 cases with seeds 100 to 225. The widths lie
// around the 8 and 16 pixel steps, where padding changes. Seeds follow the loop order, so a new
// kind, width or height anywhere but at the very end shifts the later seeds, and with them the
// files and their checksums.
std::vector<MatrixCase> Matrix()
{
    std::vector<MatrixCase> cases;
    unsigned seed = 100;
    for (const Kind &kind : kinds)
        for (INT width : {1, 2, 7, 8, 9, 15, 16, 17, 333})
            for (INT height : {1, 3})
                cases.push_back({std::string(kind.name) + "-" + std::to_string(width) + "x" +
                                     std::to_string(height),
                                 kind.dataType, kind.withPalette, width, height, seed++});
    return cases;
}

struct Fixture {
    Bytes pcx;
    std::string expectedExtension;
    Bytes expected;         // a binary PPM, PGM or PBM
    // Empty for all other cases, which is how the saving test knows whether to write the extra
    // file.
    Bytes throughPalette;   // Gray256 with a palette: the levels looked up in it (PPM)
};

// A PBM header has no maximum value, so withMax is false for P4 only. P5 with 7 x 3 gives "P5", "7
// 3" and "255" on lines of their own.
Bytes NetpbmHeader(const char *magic, INT width, INT height, bool withMax)
{
    std::string text = std::string(magic) + "\n" + std::to_string(width) + " " +
                       std::to_string(height) + "\n" + (withMax ? "255\n" : "");
    return Bytes(text.begin(), text.end());
}

Fixture Make(const MatrixCase &c)
{
    // Gray256 without a palette gets size 0 and so a null handle; Indexed16 takes 16 entries
    // whatever withPalette says.
    size_t paletteSize = c.dataType == Indexed16 ? 16 : c.withPalette ? 256 : 0;
    std::vector<PALETTEENTRY> entries = RandomPalette(paletteSize, c.seed);
    HPALETTE palette = paletteSize ? MakePalette(entries) : 0;
    std::vector<Bytes> lines = RandomLines(c.dataType, c.width, c.height, c.seed);
    LineSource source(lines);
    TestFile file;
    HGLOBAL block = MakeFileData({c.width, c.height, c.dataType, 720000, 720000, palette});
    EXPECT_EQ(qfPcxFileWrite(file.handle(), block, source.hostArg(), source.callback()), 1);
    GlobalFree(block);
    // The file data carries the palette handle, so the palette is deleted only after the write.
    if (palette)
        DeleteObject(palette);

    Fixture fixture;
    fixture.pcx = file.bytes();
    Bytes &out = fixture.expected;
    size_t pixels = (size_t)c.width;
    if (c.dataType == Gray256) {
        fixture.expectedExtension = "pgm";
        out = NetpbmHeader("P5", c.width, c.height, true);
        // Only the first width bytes of a line are pixels to compare; anything after them is left
        // out.
        for (const Bytes &line : lines)
            out.insert(out.end(), line.begin(), line.begin() + (long)pixels);
        if (c.withPalette) {
            fixture.throughPalette = NetpbmHeader("P6", c.width, c.height, true);
            for (const Bytes &line : lines)
                for (size_t i = 0; i < pixels; i++) {
                    const PALETTEENTRY &e = entries[line[i]];
                    fixture.throughPalette.insert(fixture.throughPalette.end(),
                                                  {e.peRed, e.peGreen, e.peBlue});
                }
        }
    } else if (c.dataType == BlackWhite) {
        // PBM marks black with 1; a 1-bit PCX pixel 1 is white.
        fixture.expectedExtension = "pbm";
        out = NetpbmHeader("P4", c.width, c.height, false);
        size_t rowBytes = (pixels + 7) / 8;
        for (const Bytes &line : lines)
            for (size_t i = 0; i < rowBytes; i++) {
                // Keeps only the used bits of the last byte. Width 9 has two bytes per row and one
                // pixel in the second, so its mask is 0xFF << 7 cut to a byte, 0x80. A width that
                // is a multiple of 8 keeps the whole byte.
                BYTE used = i + 1 < rowBytes || pixels % 8 == 0 ? 0xFF
                                                                : (BYTE)(0xFF << (8 - pixels % 8));
                // The inversion comes before the mask; the other way round the padding bits would
                // turn into ones.
                out.push_back((BYTE)(~line[i] & used));
            }
    } else {
        fixture.expectedExtension = "ppm";
        out = NetpbmHeader("P6", c.width, c.height, true);
        for (const Bytes &line : lines) {
            Bytes rgb(3 * pixels);
            if (c.dataType == TrueColor24)
                std::copy(line.begin(), line.begin() + (long)(3 * pixels), rgb.begin());
            else if (c.dataType == HiColor16)
                MiscConvertHiColor(rgb.data(), line.data(), c.width);
            else
                for (size_t i = 0; i < pixels; i++) {
                    // One byte per pixel is an index into entries, so for Indexed16 the line
                    // values must stay below 16.
                    const PALETTEENTRY &e = entries[line[i]];
                    rgb[3 * i] = e.peRed, rgb[3 * i + 1] = e.peGreen, rgb[3 * i + 2] = e.peBlue;
                }
            out.insert(out.end(), rgb.begin(), rgb.end());
        }
    }
    return fixture;
}

// FNV-1a, 64 bits, as 16 hexadecimal digits.
std::string Checksum(const Bytes &bytes)
{
    unsigned long long hash = 0xcbf29ce484222325ull;
    for (BYTE b : bytes) {
        // The exclusive or comes before the multiplication; that order makes it FNV-1a rather than
        // FNV-1.
        hash ^= b;
        // Unsigned overflow wraps, which gives the product modulo 2 to the 64th that the hash
        // needs.
        hash *= 0x100000001b3ull;
    }
    // Sixteen digits and the terminator. Leading zeros are kept, as the table reader accepts only
    // sums of exactly 16 characters.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", hash);
    return text;
}

// If the file cannot be opened the stream is already in a failed state, the write does nothing and
// the result is false.
bool Save(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

TEST(WriteCrossCheck, WritesTheMatrixForThePeers)
{
    const char *folder = std::getenv("Q32_WRITE_FIXTURE_DIR");
    if (!folder || !*folder)
        GTEST_SKIP() << "Q32_WRITE_FIXTURE_DIR is not set";
    std::ofstream list(std::string(folder) + "/matrix.txt");
    for (const MatrixCase &c : Matrix()) {
        Fixture fixture = Make(c);
        ASSERT_TRUE(Save(std::string(folder) + "/" + c.name + ".pcx", fixture.pcx));
        ASSERT_TRUE(Save(std::string(folder) + "/" + c.name + "." + fixture.expectedExtension,
                         fixture.expected));
        if (!fixture.throughPalette.empty()) {
            ASSERT_TRUE(Save(std::string(folder) + "/" + c.name + ".palette.ppm",
                             fixture.throughPalette));
        }
        list << c.name << " " << fixture.expectedExtension << " " << fixture.pcx.size() << " "
             << Checksum(fixture.pcx) << "\n";
    }
    // A stream stays failed once an operation fails, so this one check also covers the opening of
    // the list.
    ASSERT_TRUE((bool)list);
}

// name -> checksum, from the committed results of the peers.
std::map<std::string, std::string> CheckedChecksums(std::string *error)
{
    std::string path = __FILE__;
    // Goes from the path of this source file to its sibling folder: tests/unit/... becomes
    // tests/fixtures/write/cross-check.txt. This needs forward slashes in the path the compiler
    // gives.
    path = path.substr(0, path.rfind("/unit/")) + "/fixtures/write/cross-check.txt";
    std::ifstream in(path);
    std::map<std::string, std::string> sums;
    if (!in) {
        *error = "cannot read " + path;
        return sums;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, size, sum;
        // Table rows: "| name | size | checksum | ...".
        std::string bar;
        // Fields are split at white space, so the bars need spaces around them. Headings and rule
        // lines drop out because their third column is not 16 characters long. If a name occurs
        // twice, the later row counts.
        if (fields >> bar >> name >> bar >> size >> bar >> sum && bar == "|" &&
            sum.size() == 16)
            sums[name] = sum;
    }
    return sums;
}

TEST(WriteCrossCheck, FilesMatchThoseThePeersChecked)
{
    std::string error;
    std::map<std::string, std::string> sums = CheckedChecksums(&error);
#ifdef _WIN32
    // On Windows a table that cannot be read skips the test; elsewhere the next check fails it.
    if (!error.empty())
        GTEST_SKIP() << error;
#endif
    ASSERT_EQ(error, "");
    for (const MatrixCase &c : Matrix()) {
        // Looked up with count first, since indexing the map with a missing name would add an
        // empty sum. A missing case ends the test, while a differing file lets the loop go on, so
        // all changed files are listed.
        ASSERT_TRUE(sums.count(c.name)) << c.name << " is missing from the peers' results";
        EXPECT_EQ(Checksum(Make(c).pcx), sums[c.name])
            << c.name << " differs from the file the peers decoded: run "
            << "scripts/cross-check-write.py again";
    }
}

}  // namespace
