// The properties dialog through the loaded module, driven as a user would drive it:
// the driver reads every control of the open dialog and presses a button.
#include <cctype>

#include "loaded_module.h"

namespace {

// A 640 x 480 256-colour file at 300 dpi.
std::string PhotoFile()
{
    std::string path = TemporaryPath("photo.pcx");
    // Each line: 10 runs of 63 and one run of 10 pixels.
    std::vector<uint8_t> file = PcxHeaderBytes(8, 1, 5, 640, 480, 640);
    // Bytes 12 and 13 hold the horizontal resolution, low byte first: 0x012C is 300.
    file[12] = 0x2C;
    file[13] = 0x01;
    for (int y = 0; y < 480; ++y) {
        // A byte with both top bits set carries a run length in its low six bits, and the value
        // follows. 0xFF is therefore 63, the longest run, and 0xCA is 10, so a line takes 11 pairs
        // or 22 bytes.
        for (int run = 0; run < 10; ++run)
            file.insert(file.end(), {0xFF, 0x01});
        file.insert(file.end(), {0xCA, 0x01});
    }
    // The palette trails the pixels: the marker 12, then 256 entries of three bytes, here all the
    // same grey.
    file.push_back(12);
    file.insert(file.end(), 768, 0x40);
    WriteBytes(path, file);
    return path;
}

struct Pressed {
    BOOL enablePrevious, enableNext;
    int press;
    INT_PTR result;
};

TEST(Dialog, TheButtonsTheHostAllowsEndTheDialogWithTheirResult)
{
    IdentifiedFile file(PhotoFile());
    ASSERT_TRUE(file.accepted) << ReportContexts(file.reports);
    // A row presses 201 only with enablePrevious set and 202 only with enableNext set. OK and
    // Cancel both end with 1, so the result can't tell them apart.
    const Pressed cases[] = {
        {TRUE, TRUE, IDOK, 1},  {TRUE, TRUE, IDCANCEL, 1}, {TRUE, TRUE, 201, 2},
        {TRUE, TRUE, 202, 3},   {FALSE, TRUE, 202, 3},     {TRUE, FALSE, 201, 2},
        {FALSE, FALSE, IDOK, 1},
    };
    for (const Pressed &pressed : cases) {
        SCOPED_TRACE(pressed.press);
        // Counts how often the driver is asked for a button. One press must be enough to end the
        // dialog.
        int views = 0;
        INT_PTR result = HostShowDialog(Module(), file.image.fileData, pressed.enablePrevious,
                                        pressed.enableNext, [&](const HostDialogView &) {
                                            ++views;
                                            return pressed.press;
                                        });
        EXPECT_EQ(result, pressed.result);
        EXPECT_EQ(views, 1);
    }
}

TEST(Dialog, ShowsTheFileAsTheModuleDescribesIt)
{
    std::string path = PhotoFile();
    IdentifiedFile file(path);
    ASSERT_TRUE(file.accepted) << ReportContexts(file.reports);
    HostDialogView view;
    INT_PTR result = HostShowDialog(Module(), file.image.fileData, FALSE, TRUE,
                                    [&](const HostDialogView &open) {
                                        // Copied out because the checks run after the dialog has
                                        // ended.
                                        view = open;
                                        return IDOK;
                                    });
    ASSERT_EQ(result, 1);
    // The driver's text is compared as UTF-8, where \xc3\xa9 is an e with an acute accent. A hex
    // escape swallows every hex digit after it, so a letter from a to f straight after one needs a
    // split literal.
    EXPECT_EQ(view.caption, "Propri\xc3\xa9t\xc3\xa9s");
    // A control that isn't there yields a readable mismatch instead of a null dereference.
    auto text = [&](int id) {
        const HostDialogControl *control = view.control(id);
        return control ? control->text : std::string("(missing)");
    };
    EXPECT_EQ(text(121), "Index\xc3\xa9 256 couleurs (8 bits)");
    EXPECT_EQ(text(122), "640 Pixels");
    EXPECT_EQ(text(123), "480 Pixels");
    EXPECT_EQ(text(124), "300 Pixels/Pouce");
    // This is the unpacked size, not the size on disk: 640 * 480 pixels of one byte are 307,200
    // bytes, and divided by 1024 that is 300.
    EXPECT_EQ(text(125), "300 Ko");
    EXPECT_EQ(text(127), "PC Paintbrush");
    EXPECT_EQ(text(128), "Compression RLE");
    EXPECT_EQ(text(129), "Sans");
    EXPECT_EQ(text(131), "Oui");
    // Header, packed lines and palette with its marker: 128 + 10,560 + 769 = 11,457, the number
    // the next check expects with a thousands separator.
    ASSERT_EQ(file.block.fileSize, 128u + 480u * 22u + 769u);
    EXPECT_EQ(text(130), "11,457 Octets");
    // The name the host filled in, lower-cased and shortened by the module.
    std::string name = text(126);
    // The tail is 10 characters, a backslash and the 9 of photo.pcx. A shorter text makes the
    // subtraction wrap, and substr then throws, which also fails the test.
    EXPECT_EQ(name.substr(name.size() - 10), "\\photo.pcx");
    EXPECT_LE(name.size(), 30u + 4u);
    EXPECT_EQ(name[0], (char)std::tolower((unsigned char)file.block.fileName[0]));

    const HostDialogControl *previous = view.control(201), *next = view.control(202);
    ASSERT_TRUE(previous && next);
    EXPECT_TRUE(previous->visible);
    // With one neighbour allowed, the other button is greyed but stays visible. Hiding is reserved
    // for the case where both are refused.
    EXPECT_FALSE(previous->enabled);
    EXPECT_TRUE(next->visible && next->enabled);
}

TEST(Dialog, WithNeitherNeighbourOnlyOkShowsWhereNextWas)
{
    IdentifiedFile file(PhotoFile());
    ASSERT_TRUE(file.accepted);
    HostDialogView both, none;
    HostShowDialog(Module(), file.image.fileData, TRUE, TRUE, [&](const HostDialogView &open) {
        both = open;
        return IDOK;
    });
    HostShowDialog(Module(), file.image.fileData, FALSE, FALSE, [&](const HostDialogView &open) {
        none = open;
        return IDOK;
    });
    // A hidden button must still be found in the view; the lines below dereference all four
    // lookups.
    ASSERT_TRUE(both.control(202) && none.control(1) && none.control(201) && none.control(202));
    EXPECT_FALSE(none.control(201)->visible);
    EXPECT_FALSE(none.control(202)->visible);
    EXPECT_TRUE(none.control(1)->visible);
    // Id 1 is IDOK. All four edges are compared across the two dialogs, so OK has to match the
    // size of button 202 as well as its position.
    EXPECT_EQ(none.control(1)->rect.left, both.control(202)->rect.left);
    EXPECT_EQ(none.control(1)->rect.top, both.control(202)->rect.top);
    EXPECT_EQ(none.control(1)->rect.right, both.control(202)->rect.right);
    EXPECT_EQ(none.control(1)->rect.bottom, both.control(202)->rect.bottom);
}

}  // namespace
