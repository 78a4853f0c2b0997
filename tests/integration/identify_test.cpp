// Identification through the loaded module: what the host gets back for files it
// cannot use, and what it fills in itself for the files the module accepts.
#include "loaded_module.h"

#ifndef _WIN32
#include "support/platform_state.h"
#endif

namespace {

// One refused file: the bytes to write, then the result and the joined report contexts expected.
// The name also becomes the file name.
struct TurnedDown {
    const char *name;
    std::vector<uint8_t> bytes;
    INT_PTR result;
    const char *contexts;
};

// The file comes to 128 + 2 + 769 = 899 bytes, so 769 back from the end is offset 130, the first
// of the zeros.
std::vector<uint8_t> WithoutPaletteMark()
{
    // 2 x 1, 256 colours: the pixel data, then 769 bytes whose first is not 12.
    std::vector<uint8_t> bytes = PcxHeaderBytes(8, 1, 5, 2, 1, 2);
    // Both values are below 0xC0, so in PCX run-length coding they stand for themselves and fill
    // the one line.
    bytes.insert(bytes.end(), {0x01, 0x02});
    bytes.insert(bytes.end(), 769, 0x00);
    return bytes;
}

std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

TEST(Identify, FilesTheModuleTurnsDownGiveItsReportsAndNoBlock)
{
    // The short header is one byte under 128 and starts with a correct 10, so its length alone
    // decides. Just the row without the palette mark expects -1 and two reports.
    const std::vector<TurnedDown> cases = {
        {"empty", {}, 0, "821/1/1"},
        {"short header", std::vector<uint8_t>(127, 10), 0, "821/1/1"},
        {"not a pcx", Patched(PcxHeaderBytes(8, 1, 5, 4, 4, 4), 0, 5), 0, "821/1/2"},
        {"8 bits version 4", PcxHeaderBytes(8, 1, 4, 4, 4, 4), 0, "821/1/4"},
        {"2 bits 2 planes", PcxHeaderBytes(2, 2, 5, 4, 4, 2), 0, "821/1/5"},
        {"palette mark missing", WithoutPaletteMark(), -1, "821/5/4 821/1/6"},
    };
    for (const TurnedDown &turned : cases) {
        SCOPED_TRACE(turned.name);
#ifndef _WIN32
        // Declared before file and so destroyed after it, once the image has been released.
        NothingLeftBehind nothingLeft;
#endif
        std::string path = TemporaryPath(std::string(turned.name) + ".pcx");
        WriteBytes(path, turned.bytes);
        IdentifiedFile file(path);
        EXPECT_FALSE(file.accepted);
        EXPECT_EQ(file.image.result, turned.result);
        EXPECT_EQ(file.image.fileData, (HGLOBAL)0);
        EXPECT_EQ(ReportContexts(file.reports), turned.contexts);
    }
}

TEST(Identify, ReportsReachTheHostWholeInUtf8)
{
    std::string path = TemporaryPath("refused.pcx");
    WriteBytes(path, PcxHeaderBytes(8, 3, 4, 4, 4, 4));
    IdentifiedFile file(path);
    ASSERT_EQ(file.reports.size(), 1u);
    EXPECT_EQ(file.reports[0].messageId, 7123);
    // The literal breaks after the last \xa9 because the next letter, e, is a hex digit and would
    // be read into the escape.
    EXPECT_EQ(file.reports[0].text, "Format de fichier inconnu ou fichier avec des "
                                    "caract\xc3\xa9ristiques non support\xc3\xa9"
                                    "es.");
}

TEST(Identify, TheHostFillsInTheFileNameAndSize)
{
    std::vector<uint8_t> bytes = PcxHeaderBytes(8, 1, 5, 3, 2, 4, 2);
    // 0xC4 is a run of 4, so these are two lines of 4 bytes for a width of 3, one byte being
    // padding. No palette follows.
    bytes.insert(bytes.end(), {0xC4, 0x07, 0xC4, 0x09});
    std::string path = TemporaryPath("grey.pcx");
    WriteBytes(path, bytes);

    IdentifiedFile file(path);
    ASSERT_TRUE(file.accepted) << ReportContexts(file.reports);
    EXPECT_EQ(file.block.fileSize, bytes.size());
    EXPECT_EQ(std::string(file.block.fileName), HostDisplayPath(path.c_str()));
    std::string shown = file.block.fileName;
    // A Windows path, as the module's path display expects: drive, backslashes.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[1], ':');
    EXPECT_EQ(shown[2], '\\');
    EXPECT_EQ(shown.find('/'), std::string::npos);
    EXPECT_EQ(shown.substr(shown.size() - 9), "\\grey.pcx");
#ifndef _WIN32
    EXPECT_EQ(shown.substr(0, 2), "Z:");
#endif
    EXPECT_EQ(file.block.width, 3);
    EXPECT_EQ(file.block.height, 2);
    EXPECT_EQ(file.block.dataType, 32);
    // PcxHeaderBytes writes 72 dots per inch, and the block holds it times 10000.
    EXPECT_EQ(file.block.xResolution, 720000);
}

TEST(Identify, AFileThatCannotBeOpenedNeverReachesTheModule)
{
    // Drops reports left by earlier tests, so the last check sees this call's alone.
    HostTakeReports();
    HostImage image;
    std::string error;
    std::string path = TemporaryPath("missing.pcx");
    EXPECT_FALSE(HostIdentifyFile(Module(), path.c_str(), &image, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(HostTakeReports().empty());
}

}  // namespace
