// The jobs of a batch as bytes (the layout is job_records.h's).
#include "tools/q32pcx/convert/job_records.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

const char magic[8] = {'q', '3', '2', 'j', 'o', 'b', 's', '\n'};
// DecodeHandedJobs accepts this number only, so a change to the order or width of any field needs
// a new one.
constexpr uint32_t version = 1;
constexpr size_t headerBytes = sizeof magic + 4 + 8;
// The last of enum Format: a value past it is no format.
constexpr uint32_t lastFormat = (uint32_t)Format::Webp;

// ---- writing ---------------------------------------------------------------------------------

class Writer {
public:
    void U8(uint8_t value) { bytes_.push_back((char)value); }
    void U32(uint32_t value) { Little(value, 4); }
    void U64(uint64_t value) { Little(value, 8); }
    void I32(int32_t value) { U32((uint32_t)value); }
    void I64(int64_t value) { U64((uint64_t)value); }
    void Text(const std::string &text)
    {
        // The length goes first, so a text may hold any bytes, zeros and newlines included. An
        // empty text takes 4 bytes.
        U32((uint32_t)text.size());
        bytes_ += text;
    }
    std::string &bytes() { return bytes_; }

private:
    // Writes the low count bytes, lowest first, whatever the machine's own byte order: 258 as four
    // bytes is 02 01 00 00.
    void Little(uint64_t value, int count)
    {
        for (int k = 0; k < count; ++k)
            bytes_.push_back((char)(uint8_t)(value >> (8 * k)));
    }
    std::string bytes_;
};

// ReadJob must read these fields in the same order and widths, and leastJobBytes and
// leastImageBytes add up the same list. A field added here has to be added in all of them.
void WriteJob(Writer &out, size_t index, const ConvertJob &job)
{
    out.U64(index);
    out.Text(job.in);
    out.Text(job.out);
    out.U32((uint32_t)job.outFormat);
    out.Text(job.failure);
    const InputPlan &plan = job.plan;
    out.U8(plan.looked ? 1 : 0);
    out.Text(plan.identity);
    out.I64(plan.size);
    out.U32((uint32_t)plan.format);
    out.U32((uint32_t)plan.images.size());
    for (const InputImage &image : plan.images) {
        out.Text(image.path);
        out.Text(image.name);
        out.I32(image.page);
        out.I32(image.pages);
        out.U64(image.offset);
        out.U64(image.size);
        out.Text(image.error);
    }
    out.Text(plan.tableError);
    out.I32(plan.pages);
    out.Text(job.outPlace.directory);
    out.Text(job.outPlace.name);
}

// ---- reading ---------------------------------------------------------------------------------

// Reads from [at, end); once a read finds too few bytes left, or a value out of its
// range, every read after fails too and the first reason is kept.
class Reader {
public:
    Reader(const char *at, const char *end) : at_(at), end_(end) {}

    bool U8(uint8_t *value)
    {
        uint64_t wide;
        // The comma expression stores the value only after a successful read, so on failure *value
        // stays as it was.
        return Little(1, &wide) && (*value = (uint8_t)wide, true);
    }
    bool U32(uint32_t *value)
    {
        uint64_t wide;
        return Little(4, &wide) && (*value = (uint32_t)wide, true);
    }
    bool U64(uint64_t *value) { return Little(8, value); }
    bool I32(int32_t *value)
    {
        uint32_t bits;
        return U32(&bits) && (*value = (int32_t)bits, true);
    }
    bool I64(int64_t *value)
    {
        uint64_t bits;
        return U64(&bits) && (*value = (int64_t)bits, true);
    }
    bool Flag(bool *value)
    {
        uint8_t byte;
        if (!U8(&byte))
            return false;
        if (byte > 1)
            return Fail("a flag that is neither 0 nor 1");
        *value = byte == 1;
        return true;
    }
    bool Text(std::string *text)
    {
        uint32_t length;
        if (!U32(&length))
            return false;
        if (length > Left())
            return Fail("a text longer than the bytes left");
        text->assign(at_, length);
        at_ += length;
        return true;
    }
    bool FormatValue(Format *format)
    {
        uint32_t value;
        if (!U32(&value))
            return false;
        if (value > lastFormat)
            return Fail("a format that is none");
        *format = (Format)value;
        return true;
    }
    // A count of items each at least least bytes long: never more than the bytes left
    // could hold, so that a bad count fails here and reserves nothing.
    bool Count(size_t least, uint32_t *count)
    {
        if (!U32(count))
            return false;
        // Dividing the bytes left avoids the overflow that multiplying the count could cause. With
        // 100 bytes left and items of at least 61, a count of 2 fails at once. Passing does not
        // promise that the items are complete; their own reads check that.
        if (*count > Left() / least)
            return Fail("a count beyond the bytes left");
        return true;
    }
    bool Fail(const char *why)
    {
        if (!failed_) {
            failed_ = true;
            why_ = why;
        }
        return false;
    }
    // Reporting 0 after a failure is what makes the later reads fail: each of them starts by
    // asking for at least one byte through Little.
    size_t Left() const { return failed_ ? 0 : (size_t)(end_ - at_); }
    const char *why() const { return why_; }

private:
    bool Little(int count, uint64_t *value)
    {
        if (Left() < (size_t)count)
            return Fail("cut short");
        *value = 0;
        // The cast to uint8_t comes first because char may be signed, and a byte such as 0xFF
        // would otherwise spread ones into all the higher bits.
        for (int k = 0; k < count; ++k)
            *value |= (uint64_t)(uint8_t)at_[k] << (8 * k);
        at_ += count;
        return true;
    }
    const char *at_, *end_;
    bool failed_ = false;
    const char *why_ = "";
};

// The fewest bytes an image and a job take: their fixed fields and empty texts.
constexpr size_t leastImageBytes = 4 + 4 + 4 + 4 + 8 + 8 + 4;
// Comes to 61 bytes. It must never exceed what WriteJob can produce for a job of empty texts and
// no images, or Count would refuse good records.
constexpr size_t leastJobBytes = 8 + 4 + 4 + 4 + 4 + 1 + 4 + 8 + 4 + 4 + 4 + 4 + 4 + 4;
constexpr size_t leastInputBytes = 4 + 4;

bool ReadJob(Reader &in, uint64_t count, uint64_t after, uint64_t *index, ConvertJob *job)
{
    if (!in.U64(index))
        return false;
    // Indices must rise strictly and stay below count, which rules out duplicates too. With count
    // 5 and after 2, only 3 and 4 pass. UINT64_MAX can stand for "none yet" because an index below
    // count can never equal it.
    if (*index >= count || (after != UINT64_MAX && *index <= after))
        return in.Fail("a job out of its place");
    InputPlan &plan = job->plan;
    uint32_t images = 0;
    // The && chain reads from left to right and stops at the first failure, so its order is the
    // layout itself.
    if (!(in.Text(&job->in) && in.Text(&job->out) && in.FormatValue(&job->outFormat) &&
          in.Text(&job->failure) && in.Flag(&plan.looked) && in.Text(&plan.identity) &&
          in.I64(&plan.size) && in.FormatValue(&plan.format) && in.Count(leastImageBytes, &images)))
        return false;
    for (uint32_t k = 0; k < images; ++k) {
        InputImage image;
        int32_t page = 0, pages = 0;
        if (!(in.Text(&image.path) && in.Text(&image.name) && in.I32(&page) && in.I32(&pages) &&
              in.U64(&image.offset) && in.U64(&image.size) && in.Text(&image.error)))
            return false;
        image.page = page;
        image.pages = pages;
        plan.images.push_back(std::move(image));
    }
    int32_t pages = 0;
    if (!(in.Text(&plan.tableError) && in.I32(&pages) && in.Text(&job->outPlace.directory) &&
          in.Text(&job->outPlace.name)))
        return false;
    plan.pages = pages;
    return true;
}

}  // namespace

std::string EncodeHandedJobs(const HandedJobs &handed)
{
    // The body is built first because the header has to state its length.
    Writer body;
    body.U64(handed.count);
    body.Text(handed.treeRoot);
    body.U32((uint32_t)handed.runInputs.size());
    for (const auto &[identity, path] : handed.runInputs) {
        body.Text(identity);
        body.Text(path);
    }
    body.U32((uint32_t)handed.jobs.size());
    // indices and jobs run in parallel, one index for each job, and the indices must already be
    // rising, since ReadJob refuses any other order.
    for (size_t k = 0; k < handed.jobs.size(); ++k)
        WriteJob(body, handed.indices[k], handed.jobs[k]);
    Writer whole;
    whole.bytes().assign(magic, sizeof magic);
    whole.U32(version);
    whole.U64(body.bytes().size());
    return whole.bytes() + body.bytes();
}

bool DecodeHandedJobs(const std::string &bytes, HandedJobs *handed, FileFailure *failure)
{
    const char *start = bytes.data();
    // The size test must come first: it keeps both memcmp and the header reader within the bytes.
    // It also means the two header reads cannot run short, so their results are not tested.
    if (bytes.size() < headerBytes || std::memcmp(start, magic, sizeof magic) != 0)
        return FailInput(failure, "no records of jobs");
    Reader header(start + sizeof magic, start + headerBytes);
    uint32_t found = 0;
    uint64_t length = 0;
    header.U32(&found);
    header.U64(&length);
    if (found != version)
        return FailInput(failure, "records of version " + std::to_string(found) + ", not " +
                                      std::to_string(version));
    // The length must match exactly, so both truncated records and extra bytes are refused before
    // any job is read.
    if (length != bytes.size() - headerBytes)
        return FailInput(failure, "records of " + std::to_string(bytes.size() - headerBytes) +
                                      " bytes, not the " + std::to_string(length) + " their header says");
    Reader in(start + headerBytes, start + bytes.size());
    // Everything is gathered here and moved out only at the end, so a failure leaves *handed
    // unchanged.
    HandedJobs read;
    uint64_t count = 0;
    uint32_t inputs = 0, jobs = 0;
    bool sound = in.U64(&count) && in.Text(&read.treeRoot) && in.Count(leastInputBytes, &inputs);
    // Checked before the casts to size_t below, which would cut a larger count short where size_t
    // has 32 bits. Once it holds, each index fits as well, being less than count.
    if (sound && count > std::numeric_limits<size_t>::max())
        sound = in.Fail("a batch larger than this process can hold");
    for (uint32_t k = 0; sound && k < inputs; ++k) {
        std::string identity, path;
        sound = in.Text(&identity) && in.Text(&path);
        // emplace does not replace an existing entry, so a repeated identity shows up as a false
        // second and is refused rather than quietly dropped.
        if (sound && !read.runInputs.emplace(identity, path).second)
            sound = in.Fail("an input given twice");
    }
    sound = sound && in.Count(leastJobBytes, &jobs);
    uint64_t after = UINT64_MAX;  // the index before, none yet
    for (uint32_t k = 0; sound && k < jobs; ++k) {
        ConvertJob job{};
        uint64_t index = 0;
        sound = ReadJob(in, count, after, &index, &job);
        if (sound) {
            read.indices.push_back((size_t)index);
            read.jobs.push_back(std::move(job));
            after = index;
        }
    }
    // The header's length can be right while the counts inside cover fewer bytes, so leftovers are
    // tested for separately.
    if (sound && in.Left() != 0)
        sound = in.Fail("bytes after the last job");
    if (!sound)
        return FailInput(failure, std::string("records of jobs not sound: ") + in.why());
    read.count = (size_t)count;
    *handed = std::move(read);
    return true;
}
