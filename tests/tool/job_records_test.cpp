// The records of a batch's jobs that a worker is handed: every field comes back as it
// went, and bytes that are not a whole, sound encoding are refused without being read
// past their end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/q32pcx/convert/job_records.h"

namespace {

// Two jobs whose every field differs from its default and from the other's: a DCX input
// of two pages (one damaged) and a TIFF input of several pages.
HandedJobs Sample()
{
    HandedJobs handed;
    handed.count = 7;
    handed.treeRoot = "out/tree";
    handed.runInputs = {{"dev:1:ino:5", "in/a.dcx"}, {"dev:1:ino:9", "in/b.tif"}};
    ConvertJob dcx{};
    dcx.in = "in/a.dcx";
    dcx.out = "out/tree/a.png";
    dcx.outFormat = Format::Png;
    dcx.plan.looked = true;
    dcx.plan.identity = "dev:1:ino:5";
    dcx.plan.size = 123456789012LL;
    dcx.plan.format = Format::Dcx;
    InputImage first;
    first.path = "in/a.dcx";
    first.name = "in/a.dcx";
    first.page = 1;
    first.pages = 2;
    first.offset = 4104;
    first.size = 0x1234567890ULL;
    InputImage second = first;
    second.page = 2;
    second.offset = 0xFFFFFFFFFFFFFFF0ULL;
    second.size = 0;
    second.error = "its bytes run past the end of the file";
    dcx.plan.images = {first, second};
    dcx.plan.tableError = "the table has no end mark";
    dcx.plan.pages = 2;
    dcx.outPlace = {"out/tree/", "a.png"};
    ConvertJob tiff{};
    tiff.in = std::string("in/b\0odd.tif", 12);  // bytes a text may hold, NUL included
    tiff.out = "out/tree/b.webp";
    tiff.outFormat = Format::Webp;
    tiff.failure = "cannot read the directory: permission denied";
    tiff.plan.identity = "dev:1:ino:9";
    tiff.plan.size = -1;
    tiff.plan.format = Format::Tiff;
    tiff.plan.pages = -3;
    tiff.outPlace = {"", "b.webp"};
    handed.indices = {2, 6};
    handed.jobs = {dcx, tiff};
    return handed;
}

void ExpectSameImage(const InputImage &a, const InputImage &b)
{
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.page, b.page);
    EXPECT_EQ(a.pages, b.pages);
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.error, b.error);
}

void ExpectSameJob(const ConvertJob &a, const ConvertJob &b)
{
    EXPECT_EQ(a.in, b.in);
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.outFormat, b.outFormat);
    EXPECT_EQ(a.failure, b.failure);
    EXPECT_EQ(a.plan.looked, b.plan.looked);
    EXPECT_EQ(a.plan.identity, b.plan.identity);
    EXPECT_EQ(a.plan.size, b.plan.size);
    EXPECT_EQ(a.plan.format, b.plan.format);
    ASSERT_EQ(a.plan.images.size(), b.plan.images.size());
    for (size_t k = 0; k < a.plan.images.size(); ++k)
        ExpectSameImage(a.plan.images[k], b.plan.images[k]);
    EXPECT_EQ(a.plan.tableError, b.plan.tableError);
    EXPECT_EQ(a.plan.pages, b.plan.pages);
    EXPECT_EQ(a.outPlace.directory, b.outPlace.directory);
    EXPECT_EQ(a.outPlace.name, b.outPlace.name);
}

void ExpectSame(const HandedJobs &a, const HandedJobs &b)
{
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.treeRoot, b.treeRoot);
    EXPECT_EQ(a.runInputs, b.runInputs);
    EXPECT_EQ(a.indices, b.indices);
    ASSERT_EQ(a.jobs.size(), b.jobs.size());
    for (size_t k = 0; k < a.jobs.size(); ++k)
        ExpectSameJob(a.jobs[k], b.jobs[k]);
}

// Where the fields of the encoding are, found by encoding with one field changed: the
// first byte at which the two encodings differ.
size_t OffsetOfChange(const std::string &a, const std::string &b)
{
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k])
        ++k;
    return k;
}

void Put32(std::string *bytes, size_t at, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        (*bytes)[at + k] = (char)(uint8_t)(value >> (8 * k));
}

// bytes with the header's length made to fit what follows it again.
std::string Refitted(std::string bytes)
{
    uint64_t length = bytes.size() - 20;
    for (int k = 0; k < 8; ++k)
        bytes[12 + k] = (char)(uint8_t)(length >> (8 * k));
    return bytes;
}

// The decoder reads only the string's own bytes: a copy of exactly that size, so that a
// sanitizer sees any read past it.
bool Decode(const std::string &bytes, HandedJobs *handed, std::string *error)
{
    FileFailure failure;
    bool decoded = DecodeHandedJobs(std::string(bytes.data(), bytes.size()), handed, &failure);
    *error = failure.message;
    return decoded;
}

TEST(JobRecords, EveryFieldComesBackAsItWent)
{
    for (const HandedJobs &sample : {Sample(), HandedJobs{}}) {
        std::string error;
        HandedJobs back;
        ASSERT_TRUE(Decode(EncodeHandedJobs(sample), &back, &error)) << error;
        ExpectSame(sample, back);
    }
}

TEST(JobRecords, EachFieldIsEncoded)
{
    // A field the encoding left out would give the same bytes when changed.
    const std::string base = EncodeHandedJobs(Sample());
    std::vector<void (*)(HandedJobs &)> changes = {
        [](HandedJobs &h) { h.count = 8; },
        [](HandedJobs &h) { h.treeRoot = "elsewhere"; },
        [](HandedJobs &h) { h.runInputs["dev:1:ino:5"] = "in/other.dcx"; },
        [](HandedJobs &h) { h.indices[1] = 5; },
        [](HandedJobs &h) { h.jobs[0].in = "x"; },
        [](HandedJobs &h) { h.jobs[0].out = "x"; },
        [](HandedJobs &h) { h.jobs[0].outFormat = Format::Pcx; },
        [](HandedJobs &h) { h.jobs[0].failure = "x"; },
        [](HandedJobs &h) { h.jobs[0].plan.looked = false; },
        [](HandedJobs &h) { h.jobs[0].plan.identity = "x"; },
        [](HandedJobs &h) { h.jobs[0].plan.size = 1; },
        [](HandedJobs &h) { h.jobs[0].plan.format = Format::Gif; },
        [](HandedJobs &h) { h.jobs[0].plan.images[1].path = "x"; },
        [](HandedJobs &h) { h.jobs[0].plan.images[1].name = "x"; },
        [](HandedJobs &h) { h.jobs[0].plan.images[1].page = 3; },
        [](HandedJobs &h) { h.jobs[0].plan.images[1].pages = 3; },
        [](HandedJobs &h) { h.jobs[0].plan.images[1].offset = 1; },
        [](HandedJobs &h) { h.jobs[0].plan.images[1].size = 1; },
        [](HandedJobs &h) { h.jobs[0].plan.images[1].error = "x"; },
        [](HandedJobs &h) { h.jobs[0].plan.tableError = "x"; },
        [](HandedJobs &h) { h.jobs[0].plan.pages = 4; },
        [](HandedJobs &h) { h.jobs[0].outPlace.directory = "x/"; },
        [](HandedJobs &h) { h.jobs[0].outPlace.name = "x"; },
    };
    for (size_t k = 0; k < changes.size(); ++k) {
        HandedJobs changed = Sample();
        changes[k](changed);
        std::string bytes = EncodeHandedJobs(changed);
        EXPECT_NE(bytes, base) << "change " << k;
        HandedJobs back;
        std::string error;
        ASSERT_TRUE(Decode(bytes, &back, &error)) << "change " << k << ": " << error;
        ExpectSame(changed, back);
    }
}

TEST(JobRecords, EveryCutIsRefused)
{
    const std::string whole = EncodeHandedJobs(Sample());
    for (size_t size = 0; size < whole.size(); ++size) {
        HandedJobs untouched = Sample();
        std::string error;
        // Cut as it is (the header's length then disagrees) and with the header made to
        // agree, so that the body's own lengths and counts are what refuse it.
        EXPECT_FALSE(Decode(whole.substr(0, size), &untouched, &error)) << size;
        EXPECT_FALSE(error.empty());
        if (size >= 20) {
            error.clear();
            EXPECT_FALSE(Decode(Refitted(whole.substr(0, size)), &untouched, &error)) << size;
            EXPECT_FALSE(error.empty());
        }
        ExpectSame(untouched, Sample());  // left as it was
    }
}

TEST(JobRecords, BytesAfterTheLastJobAreRefused)
{
    const std::string whole = EncodeHandedJobs(Sample());
    HandedJobs back;
    std::string error;
    EXPECT_FALSE(Decode(whole + '\0', &back, &error));
    EXPECT_FALSE(Decode(Refitted(whole + '\0'), &back, &error));
    EXPECT_NE(error.find("after the last job"), std::string::npos) << error;
}

TEST(JobRecords, HostileFieldsAreRefused)
{
    const HandedJobs sample = Sample();
    const std::string whole = EncodeHandedJobs(sample);
    auto at = [&](void (*change)(HandedJobs &)) {
        HandedJobs changed = Sample();
        change(changed);
        return OffsetOfChange(whole, EncodeHandedJobs(changed));
    };
    // Each patch: where, found by changing the field, and what is written there.
    struct Patch {
        const char *what;
        size_t where;
        uint32_t value;
        int bytes;  // 1 or 4
    };
    // A text changed to one of another length changes its length first, a list its count.
    size_t inputCount = at([](HandedJobs &h) { h.runInputs.clear(); });
    size_t imageCount = at([](HandedJobs &h) { h.jobs[0].plan.images.clear(); });
    size_t jobCount = at([](HandedJobs &h) { h.jobs.pop_back(); h.indices.pop_back(); });
    size_t treeRoot = at([](HandedJobs &h) { h.treeRoot = "x"; });
    size_t identity = at([](HandedJobs &h) { h.jobs[0].plan.identity = "x"; });
    const std::vector<Patch> patches = {
        {"no magic", 0, 'Q', 1},
        {"another version", 8, 2, 4},
        {"a count of inputs beyond the bytes", inputCount, 0xFFFFFFFF, 4},
        {"a count of inputs one too many", inputCount, 3, 4},
        {"a count of images beyond the bytes", imageCount, 0x7FFFFFFF, 4},
        {"a count of jobs beyond the bytes", jobCount, 0xFFFFFFFF, 4},
        {"a count of jobs one too few", jobCount, 1, 4},
        {"a text longer than the rest", treeRoot, 0xFFFFFFF0, 4},
        {"a text one byte too long", identity, (uint32_t)sample.jobs[0].plan.identity.size() + 1, 4},
        {"a flag of 2", at([](HandedJobs &h) { h.jobs[0].plan.looked = false; }), 2, 1},
        {"an output format past the last",
         at([](HandedJobs &h) { h.jobs[0].outFormat = Format::Pcx; }), 99, 4},
        {"an input format past the last",
         at([](HandedJobs &h) { h.jobs[0].plan.format = Format::Gif; }), 0x80000000, 4},
    };
    for (const Patch &patch : patches) {
        std::string bytes = whole;
        if (patch.bytes == 1)
            bytes[patch.where] = (char)patch.value;
        else
            Put32(&bytes, patch.where, patch.value);
        HandedJobs back;
        std::string error;
        EXPECT_FALSE(Decode(bytes, &back, &error)) << patch.what;
        EXPECT_FALSE(error.empty()) << patch.what;
        EXPECT_TRUE(back.jobs.empty()) << patch.what;
    }
}

TEST(JobRecords, JobsOutOfTheirPlacesAreRefused)
{
    struct Case {
        const char *what;
        size_t count;
        std::vector<size_t> indices;
        bool sound;
    };
    const std::vector<Case> cases = {
        {"ascending, below the count", 7, {2, 6}, true},
        {"the last at the count", 6, {2, 6}, false},
        {"a batch of none", 0, {2, 6}, false},
        {"twice the same", 7, {2, 2}, false},
        {"descending", 7, {6, 2}, false},
    };
    for (const Case &c : cases) {
        HandedJobs handed = Sample();
        handed.count = c.count;
        handed.indices = c.indices;
        HandedJobs back;
        std::string error;
        EXPECT_EQ(Decode(EncodeHandedJobs(handed), &back, &error), c.sound) << c.what << ": " << error;
    }
}

}  // namespace
