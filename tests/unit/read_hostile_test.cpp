// Hostile files made by patching valid ones: whatever the header claims and wherever the file
// stops, a read either delivers every line without a report, or fails with one report of the
// reader's own, leaves nothing behind, and never runs past a buffer (the sanitizer build
// checks that part).
#include <gtest/gtest.h>

#include "read_test_support.h"
#include "support/reports.h"
#ifndef _WIN32
#include "support/platform_state.h"
#endif

using namespace readtest;

namespace {

// A valid file, complete with header and packed data, from which the patched copies are made.
struct Base {
    const char *name;
    Bytes content;
};

std::vector<Base> Bases()
{
    std::vector<Base> bases;
    auto add = [&](const char *name, BYTE bits, BYTE planes, WORD paletteInfo, INT width,
                   INT height, bool endPalette) {
        PcxHeader header = MakeHeader(bits, 5, planes, width, height);
        header.paletteInfo = paletteInfo;
        // One plane line after another: planes x bytesPerLine bytes for each image line.
        Bytes raw((size_t)planes * header.bytesPerLine * (size_t)height);
        // Every fifth byte is 0xC9. Its two top bits mark a run in PCX packing, so as data it must
        // itself be written as a run; i * 13 supplies other values, such as 13 for i = 1.
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = (BYTE)(i % 5 == 0 ? 0xC9 : i * 13);
        bases.push_back({name, PcxFile(header, Rle(raw), endPalette ? EndPalette() : Bytes())});
    };
    add("black and white", 1, 1, 1, 21, 5, false);
    add("4 planes", 1, 4, 1, 13, 4, false);
    add("3 planes", 1, 3, 1, 9, 3, false);
    add("2 bits", 2, 1, 1, 11, 3, false);
    add("4 bits", 4, 1, 1, 7, 3, false);
    // The one base with an end palette. The grey base below has the same depth, but its
    // paletteInfo of 2 does without one.
    add("256 colours", 8, 1, 1, 9, 4, true);
    add("grey", 8, 1, 2, 9, 4, false);
    add("24 bits", 8, 3, 1, 7, 3, false);
    return bases;
}

struct Patch {
    const char *name;
    // Changes the file in place, so it must be given a copy. Lambdas without captures convert to
    // this plain function pointer.
    void (*apply)(Bytes &file);
};

// Header words are little-endian: 65534 is stored as FE FF.
void SetWord(Bytes &file, size_t at, WORD value)
{
    file[at] = (BYTE)value;
    file[at + 1] = (BYTE)(value >> 8);
}

// Header offsets used here: 1 version, 3 bits, 4 and 8 xMin and xMax, 6 and 10 yMin and yMax, 65
// planes, 66 bytesPerLine. A size is max - min + 1, so 9 and 2 give a width of -6, and 0 and 65534
// a height of 65535.
const Patch patches[] = {
    {"as it is", [](Bytes &) {}},
    {"bytesPerLine 0", [](Bytes &f) { SetWord(f, 66, 0); }},
    {"bytesPerLine 1", [](Bytes &f) { SetWord(f, 66, 1); }},
    {"bytesPerLine 65535", [](Bytes &f) { SetWord(f, 66, 65535); }},
    {"width 65536", [](Bytes &f) { SetWord(f, 4, 0), SetWord(f, 8, 65535); }},
    {"width 65536, bytesPerLine 65535",
     [](Bytes &f) { SetWord(f, 4, 0), SetWord(f, 8, 65535), SetWord(f, 66, 65535); }},
    {"negative width", [](Bytes &f) { SetWord(f, 4, 9), SetWord(f, 8, 2); }},
    {"height 65535", [](Bytes &f) { SetWord(f, 6, 0), SetWord(f, 10, 65534); }},
    {"planes 3", [](Bytes &f) { f[65] = 3; }},
    {"planes 4", [](Bytes &f) { f[65] = 4; }},
    {"bits 8", [](Bytes &f) { f[3] = 8; }},
    {"bits 1", [](Bytes &f) { f[3] = 1; }},
    {"version 3", [](Bytes &f) { f[1] = 3; }},
    {"all runs", [](Bytes &f) {
         // Sets both run bits from the first data byte on. This reaches an end palette as well and
         // turns its 0x0C marker into 0xCC.
         for (size_t i = 128; i < f.size(); ++i)
             f[i] |= 0xC0;
     }},
    {"cut after the header", [](Bytes &f) { f.resize(128); }},
    {"cut after one data byte", [](Bytes &f) { f.resize(129); }},
    {"cut in the middle", [](Bytes &f) { f.resize(128 + (f.size() - 128) / 2); }},
    {"cut before the last byte", [](Bytes &f) { f.resize(f.size() - 1); }},
    {"cut inside the header", [](Bytes &f) { f.resize(100); }},
};

// Reports the reader may give for a file that it cannot read; the palette pairs come as two.
bool KnownFailure(const std::string &contexts)
{
    // Whole strings are compared, so an additional report makes a failure unknown. 821/1/2, a
    // wrong first byte, is absent because no patch touches byte 0.
    static const char *known[] = {
        "821/1/1", "821/1/4", "821/1/5", "821/5/4 821/1/6", "821/5/5 821/1/6",
        "822/2/1", "822/6/1", "822/6/2",
    };
    for (const char *k : known)
        if (contexts == k)
            return true;
    return false;
}

TEST(ReadHostile, EveryPatchedFileEndsInOneWayOrTheOther)
{
    for (const Base &base : Bases()) {
        for (const Patch &patch : patches) {
            SCOPED_TRACE(std::string(base.name) + ", " + patch.name);
            // Patches work on a copy, so the next one starts from the valid file again.
            Bytes content = base.content;
            patch.apply(content);
            ReportRecorder recorder;
#ifndef _WIN32
            NothingLeftBehind nothingLeft;
#endif
            ReadOutcome outcome = ReadThroughExports(content, 1);
            if (outcome.identified == 0 || outcome.identified == -1) {
                EXPECT_TRUE(KnownFailure(recorder.contexts())) << recorder.contexts();
                continue;
            }
            if (outcome.result > 0) {
                EXPECT_EQ(recorder.contexts(), "");
                EXPECT_EQ(outcome.lines.size(), (size_t)outcome.fileData.height);
                // Two truth values that must differ: a palette exists exactly when the data type
                // is one of the two indexed ones.
                EXPECT_NE(outcome.fileData.palette == 0,
                          outcome.fileData.dataType == Indexed16 ||
                              outcome.fileData.dataType == Indexed256);
            } else {
                EXPECT_EQ(outcome.result, 0);
                // A failed read must not hand the host a palette handle.
                EXPECT_EQ(outcome.fileData.palette, 0u);
                // A height of 0 fails with nothing to deliver, so here it may also end without a
                // report.
                EXPECT_TRUE(outcome.fileData.height == 0 || KnownFailure(recorder.contexts()))
                    << recorder.contexts();
                // KnownFailure also accepts the palette pairs, but those belong to identification;
                // once a block has been given, one report is the limit.
                EXPECT_LE(recorder.reports.size(), 1u);
                // Lines delivered before the failure may count up to the full height, but not
                // beyond it.
                EXPECT_LT(outcome.lines.size(), (size_t)outcome.fileData.height + 1);
            }
        }
    }
}

}  // namespace
