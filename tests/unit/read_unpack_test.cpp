// Unpacking: bit order, plane order, and how far past the width each routine writes.
#include <gtest/gtest.h>

#include "pcx/read/read.h"
#include "read_test_support.h"

using namespace readtest;

namespace {

// Runs the unpacking routines on small sources and compares the output as hex text. Each
// destination is filled beforehand with this value, which no pixel index can equal since indices
// here stop at 0F, so the first EE in an expected text marks where writing must end. The packed
// routines finish a whole group of pixels, while the planar one stops at the width or at the end
// of the plane-lines, whichever comes first.
constexpr BYTE untouched = 0xEE;

struct PackedCase {
    const char *name;
    Bytes src;
    DWORD count;
    const char *written;  // every byte written, then the first untouched one
};

TEST(ReadUnpack, NibblesHighFirstRoundedToEven)
{
    // Width 5 needs three source bytes and writes six pixels, so the fill nibble of 5F appears as
    // 0F. The 99 after the needed bytes would show up as 09 if the routine read on.
    const PackedCase cases[] = {
        {"width 5", {0x12, 0x34, 0x5F, 0x99}, 5, "01 02 03 04 05 0F EE"},
        {"width 4", {0xAB, 0xCD, 0x99}, 4, "0A 0B 0C 0D EE"},
        {"width 1", {0xF0, 0x99}, 1, "0F 00 EE"},
        {"width 0", {0x12}, 0, "EE"},
    };
    for (const PackedCase &c : cases) {
        Bytes dest(12, untouched);
        UnpackNibbles(dest.data(), c.src.data(), c.count);
        // dest is longer than any expected text, so only the part up to and including the first EE
        // is compared.
        std::string text = Hex(dest);
        EXPECT_EQ(text.substr(0, std::string(c.written).size()), c.written) << c.name;
    }
}

TEST(ReadUnpack, TwoBitsHighFirstRoundedToFour)
{
    // Each byte gives four pixels from the top bits down: 1B is 00 01 10 11, so 0 1 2 3. Width 5
    // takes a second byte and writes all four of its pixels, eight in total.
    const PackedCase cases[] = {
        {"width 5", {0x1B, 0xE4, 0xFF}, 5, "00 01 02 03 03 02 01 00 EE"},
        {"width 4", {0xC6, 0xFF}, 4, "03 00 01 02 EE"},
        {"width 1", {0x40, 0xFF}, 1, "01 00 00 00 EE"},
        {"width 0", {0xFF}, 0, "EE"},
    };
    for (const PackedCase &c : cases) {
        Bytes dest(12, untouched);
        Unpack2Bit(dest.data(), c.src.data(), c.count);
        std::string text = Hex(dest);
        EXPECT_EQ(text.substr(0, std::string(c.written).size()), c.written) << c.name;
    }
}

struct PlanarCase {
    const char *name;
    PlaneOrder order;
    // src holds planes times bytesPerLine bytes; plane k starts at k * bytesPerLine.
    BYTE planes;
    INT bytesPerLine;
    DWORD width;
    Bytes src;  // the plane-lines one after another
    const char *written;
};

TEST(ReadUnpack, PlanesToIndices)
{
    constexpr PlaneOrder bitK = PlaneOrder::bitK;
    constexpr PlaneOrder builtIn8 = PlaneOrder::builtIn8;
    // With bitK, plane k sets bit k: 40 in plane 1 gives pixel 1 the value 2. builtIn8 swaps the
    // outer planes of three, so plane 0 counts 4 and plane 2 counts 1, while plane 1 stays at 2.
    // Two bytes per plane hold 16 pixels, so width 20 writes 16. A bytes-per-line of zero or less
    // must write nothing, whatever the width.
    const PlanarCase cases[] = {
        {"3 planes, header palette: plane 0 is bit 0", bitK, 3, 1, 8, {0x80, 0x00, 0x00},
         "01 00 00 00 00 00 00 00 EE"},
        {"3 planes, header palette: plane 2 is bit 2", bitK, 3, 1, 8, {0x00, 0x40, 0x01},
         "00 02 00 00 00 00 00 04 EE"},
        {"3 planes, built-in 8: plane 0 is bit 2", builtIn8, 3, 1, 8, {0x80, 0x00, 0x00},
         "04 00 00 00 00 00 00 00 EE"},
        {"3 planes, built-in 8: plane 2 is bit 0", builtIn8, 3, 1, 8, {0x00, 0x40, 0x01},
         "00 02 00 00 00 00 00 01 EE"},
        {"4 planes: plane 3 is bit 3", bitK, 4, 1, 8, {0x00, 0x00, 0x00, 0xFF},
         "08 08 08 08 08 08 08 08 EE"},
        {"4 planes: each its bit", bitK, 4, 1, 4, {0x80, 0x40, 0x20, 0x1F}, "01 02 04 08 EE"},
        {"4 planes: the order is for 3 planes only", builtIn8, 4, 1, 4, {0x80, 0x40, 0x20, 0x1F},
         "01 02 04 08 EE"},
        {"width 10, 2 bytes per plane", bitK, 4, 2, 10, {0xFF, 0xC0, 0, 0, 0, 0, 0, 0},
         "01 01 01 01 01 01 01 01 01 01 EE"},
        {"width 10, 4 bytes per plane: fill writes nothing", bitK, 4, 4, 10,
         {0x00, 0x40, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "00 00 00 00 00 00 00 00 00 01 EE"},
        {"width 20, 2 bytes per plane: sixteen pixels", builtIn8, 3, 2, 20, {0, 0, 0, 0, 0xFF, 0xFF},
         "01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 EE"},
        {"width 0", bitK, 4, 1, 0, {0xFF, 0xFF, 0xFF, 0xFF}, "EE"},
        {"no bytes per line", bitK, 4, 0, 8, {0xFF, 0xFF, 0xFF, 0xFF}, "EE"},
        {"negative bytes per line", bitK, 4, -1, 8, {0xFF, 0xFF, 0xFF, 0xFF}, "EE"},
    };
    for (const PlanarCase &c : cases) {
        Bytes dest(24, untouched);
        PlanarToChunky(dest.data(), c.src.data(), c.planes, c.bytesPerLine, c.width, c.order);
        std::string text = Hex(dest);
        EXPECT_EQ(text.substr(0, std::string(c.written).size()), c.written) << c.name;
    }
}

}  // namespace
