// String resources, the screen's device context and logical palettes.
#include <gtest/gtest.h>

#include <string>

#include "test_resources.h"
#include "tests/support/platform_state.h"

// Checks strings loaded from registered modules, the screen's device context and logical palettes.
// Strings are found through a module handle, and testres::Instance registers the shared table on
// first use. Contexts, palettes and a second module are also used after their release, where the
// calls must return 0 or FALSE. The screen size is a platform-wide setting, so the test that
// changes it puts 1024 by 768 back.
TEST(LoadStringA, CopiesAtMostSizeMinusOne)
{
    HINSTANCE instance = testres::Instance();
    ASSERT_NE(instance, 0u);
    char out[40];
    EXPECT_EQ(LoadStringA(instance, 6, out, sizeof out), 29);
    EXPECT_STREQ(out, "M\xE9moire globale insuffisante.");
    // Room for 5 gives 4 characters and a NUL; the accented letter is a single byte.
    EXPECT_EQ(LoadStringA(instance, 6, out, 5), 4);
    EXPECT_STREQ(out, "M\xE9mo");
    EXPECT_EQ(LoadStringA(instance, 5, out, 1), 0);
    EXPECT_STREQ(out, "");

    // Refilled so that the empty string must come from the failed load.
    std::fill(out, out + sizeof out, '#');
    EXPECT_EQ(LoadStringA(instance, 999, out, sizeof out), 0) << "no such string";
    EXPECT_STREQ(out, "");
    EXPECT_EQ(LoadStringA(instance + 1000, 5, out, sizeof out), 0) << "no such module";
    // With a size of 0 or less there is no room even for a NUL.
    EXPECT_EQ(LoadStringA(instance, 5, out, 0), 0);
    EXPECT_EQ(LoadStringA(instance, 5, out, -3), 0);
}

TEST(LoadStringA, UnregisteredModuleHasNoStrings)
{
    // The same table registered again gets a handle of its own, and unregistering that one must
    // not affect the first.
    HINSTANCE other = PlatformRegisterModule(&testres::table);
    ASSERT_NE(other, testres::Instance());
    char out[8];
    EXPECT_EQ(LoadStringA(other, 5, out, sizeof out), 3);
    PlatformUnregisterModule(other);
    EXPECT_EQ(LoadStringA(other, 5, out, sizeof out), 0);
    EXPECT_EQ(LoadStringA(testres::Instance(), 5, out, sizeof out), 3) << "the other stays";
}

TEST(DeviceContext, ReportsTheScreenSize)
{
    HDC dc = GetDC(0);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1024);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 768);
    // dc was obtained before the change and still reports the new size, so the size is looked up
    // at each query.
    PlatformSetScreenSize(640, 480);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 640);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 480);
    PlatformSetScreenSize(1024, 768);
    int before = PlatformGetCounts().deviceContexts;
    EXPECT_EQ(ReleaseDC(0, dc), 1);
    EXPECT_EQ(PlatformGetCounts().deviceContexts, before - 1);
    EXPECT_EQ(ReleaseDC(0, dc), 0) << "released already";
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 0);
}

TEST(Palettes, RoundTripAndBounds)
{
    NothingLeftBehind check;
    // LOGPALETTE has room for one entry. The three in more lie directly behind it and bring the
    // total to the 4 announced in palNumEntries.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[3];
    } logical{};
    logical.head.palVersion = 0x300;
    logical.head.palNumEntries = 4;
    PALETTEENTRY *colours = logical.head.palPalEntry;
    // Entry i holds 10i, 10i + 1 and 10i + 2, so entry 2 has green 21 and entry 3 has blue 32.
    for (int i = 0; i < 4; ++i)
        colours[i] = PALETTEENTRY{(BYTE)(10 * i), (BYTE)(10 * i + 1), (BYTE)(10 * i + 2), 0};

    HPALETTE palette = CreatePalette(&logical.head);
    ASSERT_NE(palette, 0u);
    colours[0].peRed = 99;  // the palette keeps its own copy

    PALETTEENTRY out[8] = {};
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 4u) << "no buffer: the size";
    EXPECT_EQ(GetPaletteEntries(palette, 0, 8, out), 4u);
    EXPECT_EQ(out[0].peRed, 0);
    EXPECT_EQ(out[3].peBlue, 32);
    // Entries 2 and 3 land in out[0] and out[1]: the output starts at 0 whatever the start index.
    EXPECT_EQ(GetPaletteEntries(palette, 2, 8, out), 2u) << "from start to the end";
    EXPECT_EQ(out[0].peGreen, 21);
    // Start 4 is just past the last entry, 3.
    EXPECT_EQ(GetPaletteEntries(palette, 4, 1, out), 0u);
    EXPECT_EQ(GetPaletteEntries(palette, 1, 1, out), 1u);

    EXPECT_TRUE(DeleteObject(palette));
    EXPECT_FALSE(DeleteObject(palette));
    EXPECT_EQ(GetPaletteEntries(palette, 0, 8, out), 0u);

    EXPECT_EQ(CreatePalette(nullptr), 0u);
    // Only the version differs from the structure accepted above, so it alone causes the refusal.
    logical.head.palVersion = 0x200;
    EXPECT_EQ(CreatePalette(&logical.head), 0u);
}
