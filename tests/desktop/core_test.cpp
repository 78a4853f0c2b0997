// The desktop core through the built module: images written in every data type and read
// back (odd widths, seeded pixels), the refusals that keep colours from being reduced, DCX
// pages, and threads decoding at once under the module's lock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "desktop/core/decode.h"
#include "desktop/core/encode.h"
#include "module/filedata.h"
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

// Each byte is the top eight bits of a 32-bit sequence that wraps on overflow, so the same count,
// seed and modulo give the same bytes and a failing image can be made again. The modulo must not
// be 0; with 16 the values are 0 to 15.
std::vector<uint8_t> Pattern(size_t count, uint32_t seed, unsigned modulo)
{
    std::vector<uint8_t> bytes(count);
    for (uint8_t &byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = (uint8_t)((seed >> 24) % modulo);
    }
    return bytes;
}

// The two resolutions differ, so a swap of x and y would show. An Indexed8 image needs entries
// above 0, because that count becomes the modulo and keeps each index inside the palette.
DesktopImage Image(DesktopForm form, int width, int height, uint32_t seed, int entries = 0)
{
    DesktopImage image;
    image.form = form;
    image.width = width;
    image.height = height;
    image.xDpi = 300;
    image.yDpi = 150;
    size_t row = DesktopRowBytes(form, width);
    unsigned modulo = form == DesktopForm::Indexed8 ? (unsigned)entries : 256;
    image.pixels = Pattern(row * (size_t)height, seed, modulo);
    // Width 9 has one pixel in its last byte: 0xFF00 >> 1 is 0x7F80, whose low byte 0x80 keeps the
    // leftmost bit. Whole multiples of 8 must be skipped, since a shift by 0 leaves a low byte of
    // 0 and would wipe eight real pixels.
    if (form == DesktopForm::Bilevel && width % 8)  // the bits after the last pixel are 0
        for (int y = 0; y < height; ++y)
            image.pixels[(size_t)y * row + row - 1] &= (uint8_t)(0xFF00 >> (width % 8));
    if (form == DesktopForm::Indexed8)
        image.palette = Pattern(3 * (size_t)entries, seed + 1, 256);
    return image;
}

// Brings an image of whatever form to unpadded RGB rows. Comparisons go through this because the
// decoded form need not be the one that was encoded, as when Gray8 is stored as TrueColor24.
std::vector<uint8_t> Rgb(const DesktopImage &image)
{
    std::vector<uint8_t> rgb(3 * (size_t)image.width * (size_t)image.height);
    DesktopToRgb(image, rgb.data(), 3 * (size_t)image.width);
    return rgb;
}

// EXPECT is used here since gtest's ASSERT macros cannot return from a function with a value.
// After a failed encode the decode still runs and may record a second failure.
DesktopImage RoundTrip(const DesktopImage &image, int dataType)
{
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(DesktopEncode(image, dataType, &file, &error)) << error;
    DesktopImage back;
    EXPECT_TRUE(DesktopDecode(file.data(), file.size(), 0, true, &back, &error)) << error;
    return back;
}

// dataType and readAs differ only where 0 leaves the choice to the encoder: 16 palette entries
// asked for with 0 must come back as Indexed16.
struct Case {
    DesktopForm form;
    int entries;   // Indexed8
    int dataType;  // asked for; 0 chosen
    int readAs;    // the data type the module reads back
};

TEST(DesktopCore, EveryDataTypeReadsBackTheSamePixels)
{
    const Case cases[] = {
        {DesktopForm::Rgb24, 0, TrueColor24, TrueColor24},
        {DesktopForm::Rgb24, 0, 0, TrueColor24},
        {DesktopForm::Gray8, 0, Gray256, Gray256},
        {DesktopForm::Gray8, 0, Indexed256, Indexed256},
        {DesktopForm::Gray8, 0, TrueColor24, TrueColor24},
        {DesktopForm::Indexed8, 200, Indexed256, Indexed256},
        {DesktopForm::Indexed8, 16, 0, Indexed16},
        {DesktopForm::Indexed8, 5, Indexed16, Indexed16},
        {DesktopForm::Indexed8, 16, TrueColor24, TrueColor24},
        {DesktopForm::Bilevel, 0, BlackWhite, BlackWhite},
        {DesktopForm::Bilevel, 0, Indexed16, Indexed16},
        {DesktopForm::Bilevel, 0, Gray256, Gray256},
    };
    // The widths 7, 8, 9 and 15, 17 lie on either side of a byte boundary for one-bit pixels, and
    // 1 is the smallest row.
    for (const Case &c : cases)
        for (int width : {1, 2, 7, 8, 9, 15, 17, 333}) {
            // The trace also labels failures recorded inside RoundTrip, which could not otherwise
            // be told apart by case.
            SCOPED_TRACE("form " + std::to_string((int)c.form) + " type " + std::to_string(c.dataType) +
                         " width " + std::to_string(width));
            DesktopImage image = Image(c.form, width, 5, (uint32_t)width * 7 + c.dataType, c.entries);
            DesktopImage back = RoundTrip(image, c.dataType);
            EXPECT_EQ(back.dataType, c.readAs);
            EXPECT_EQ(back.width, width);
            EXPECT_EQ(back.height, 5);
            EXPECT_EQ(back.xDpi, 300);
            EXPECT_EQ(back.yDpi, 150);
            EXPECT_EQ(Rgb(back), Rgb(image));
        }
}

TEST(DesktopCore, RgbOfFewColoursIsIndexedWhenAskedToFit)
{
    // 33 x 9 pixels drawn from 16 palette entries, so the RGB copy made below has at most 16
    // colours although its form allows any.
    DesktopImage sixteen = Image(DesktopForm::Indexed8, 33, 9, 5, 16);
    DesktopImage rgb;
    rgb.form = DesktopForm::Rgb24;
    rgb.width = sixteen.width;
    rgb.height = sixteen.height;
    rgb.pixels = Rgb(sixteen);
    EXPECT_EQ(DesktopChosenDataType(rgb, false), TrueColor24);
    EXPECT_EQ(DesktopChosenDataType(rgb, true), Indexed16);
    EXPECT_EQ(Rgb(RoundTrip(rgb, Indexed256)), rgb.pixels);
    // 64 x 64 gives 4096 seeded pixels, far more colours than the 256 a palette holds, so asking
    // to fit must still choose TrueColor24.
    DesktopImage full = Image(DesktopForm::Rgb24, 64, 64, 9);
    EXPECT_EQ(DesktopChosenDataType(full, true), TrueColor24);
}

TEST(DesktopCore, WhatWouldLosePixelsIsRefused)
{
    struct Refusal {
        DesktopImage image;
        int dataType;
        const char *message;
    };
    // The sizes matter: 20 x 20 gives 400 pixels, enough to pass 256 colours, which 9 x 9 with its
    // 81 pixels never could. Those 81 are enough to use more than 16 of 40 entries.
    const Refusal refusals[] = {
        {Image(DesktopForm::Rgb24, 20, 20, 3), Indexed256, "indexed256 holds 256 colours"},
        {Image(DesktopForm::Indexed8, 9, 9, 3, 40), Indexed16, "indexed16 holds 16 colours"},
        {Image(DesktopForm::Gray8, 9, 9, 3), BlackWhite, "blackwhite holds black and white only"},
        {Image(DesktopForm::Rgb24, 9, 9, 3), Gray256, "gray256 holds grey levels only"},
    };
    for (const Refusal &r : refusals) {
        std::vector<uint8_t> file;
        std::string error;
        EXPECT_FALSE(DesktopEncode(r.image, r.dataType, &file, &error));
        EXPECT_NE(error.find(r.message), std::string::npos) << error;
        EXPECT_TRUE(file.empty());
    }
    // One byte short: 242 instead of the 243 that 9 x 9 RGB pixels take.
    DesktopImage wrongSize = Image(DesktopForm::Rgb24, 9, 9, 3);
    wrongSize.pixels.pop_back();
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_FALSE(DesktopEncode(wrongSize, 0, &file, &error));
    EXPECT_NE(error.find("do not match"), std::string::npos) << error;
}

TEST(DesktopCore, DcxPagesAndTheirCount)
{
    std::vector<std::vector<uint8_t>> pages;
    std::vector<DesktopImage> images;
    for (int i = 0; i < 3; ++i) {
        // Each page has its own size, form or seed (11 x 3, 12 x 4 bilevel, 13 x 5), so a page
        // returned in another's place fails the comparison.
        images.push_back(Image(i == 1 ? DesktopForm::Bilevel : DesktopForm::Rgb24, 11 + i, 3 + i, 40u + i));
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(DesktopEncode(images.back(), 0, &file, &error)) << error;
        pages.push_back(file);
    }
    std::vector<uint64_t> sizes;
    for (const auto &page : pages)
        sizes.push_back(page.size());
    std::vector<uint8_t> dcx;
    FileFailure failure;
    // The table is built from the sizes alone, so the pages must be appended in that same order,
    // directly behind it, for its offsets to be right.
    ASSERT_TRUE(BuildDcxTable(sizes, &dcx, &failure)) << failure.message;
    std::string error;
    for (const auto &page : pages)
        dcx.insert(dcx.end(), page.begin(), page.end());
    for (int page = 0; page < 3; ++page) {
        DesktopImage back;
        ASSERT_TRUE(DesktopDecode(dcx.data(), dcx.size(), page, true, &back, &error)) << error;
        EXPECT_EQ(back.pages, 3);
        EXPECT_EQ(back.page, page);
        EXPECT_EQ(Rgb(back), Rgb(images[(size_t)page]));
    }
    // The page argument counts from 0 and the message from 1, so asking for 3 is reported as page
    // 4.
    DesktopImage none;
    EXPECT_FALSE(DesktopDecode(dcx.data(), dcx.size(), 3, true, &none, &error));
    EXPECT_EQ(error, "the DCX file has 3 pages, no page 4");
}

TEST(DesktopCore, ThreadsDecodeAndEncodeAtOnce)
{
    DesktopImage image = Image(DesktopForm::Indexed8, 129, 31, 77, 256);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(DesktopEncode(image, 0, &file, &error)) << error;
    // Each thread writes only its own element, so the counters need no lock; file and image are
    // only read. The totals are compared after every join.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                DesktopImage back;
                std::string why;
                std::vector<uint8_t> again;
                // The conditions stop at the first failure. Encoding the decoded image again must
                // give the identical file, so one thread's state leaking into another's output
                // would be counted.
                if (!DesktopDecode(file.data(), file.size(), 0, true, &back, &why) ||
                    back.pixels != image.pixels || !DesktopEncode(back, 0, &again, &why) || again != file)
                    ++wrong[(size_t)t];
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
