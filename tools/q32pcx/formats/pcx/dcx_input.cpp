// The images of an input: the file itself, or the pages of its DCX table.
#include "tools/q32pcx/formats/pcx/dcx_input.h"

#include <cstdint>
#include <cstdio>

#include <sys/stat.h>

#include "host/long_path.h"
#include "tools/q32pcx/files/file_position.h"
#include "tools/q32pcx/files/open_file.h"
#include "tools/q32pcx/files/path_name.h"
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

// The first bytes of the file (at most the table) and its size. Opened as the readers
// open it: on Windows a spooled input is open for writing, and deletion, already.
bool ReadHead(const char *path, std::vector<uint8_t> *head, uint64_t *size)
{
    FILE *in = OpenForReading(path);
    if (!in)
        return false;
    int64_t end = SeekStream(in, 0, SEEK_END) ? StreamPosition(in) : -1;
    if (end < 0 || std::fseek(in, 0, SEEK_SET) != 0) {
        std::fclose(in);
        return false;
    }
    *size = (uint64_t)end;
    head->resize(*size < dcxTableBytes ? (size_t)*size : dcxTableBytes);
    head->resize(std::fread(head->data(), 1, head->size(), in));
    std::fclose(in);
    return true;
}

}  // namespace

std::string InputImage::label() const
{
    return page ? name + ", page " + std::to_string(page) : name;
}

bool IsDcxFile(const char *path)
{
    // Only a regular file is looked into: a byte read from a FIFO would be lost to the
    // conversion that reads it later.
    struct stat status;
    return LongStat(path, &status) == 0 && S_ISREG(status.st_mode) && StartsWithDcxId(path);
}

bool StartsWithDcxId(const char *path)
{
    FILE *file = OpenForReading(path);
    if (!file)
        return false;
    // Unbuffered: the four bytes alone are read, not a buffer's worth, for every input
    // of a batch.
    setvbuf(file, nullptr, _IONBF, 0);
    uint8_t id[4];
    bool dcx = std::fread(id, 1, sizeof id, file) == sizeof id && IsDcx(id, sizeof id);
    std::fclose(file);
    return dcx;
}

bool ListInputImages(const std::string &path, const std::string &name,
                     std::vector<InputImage> *images, FileFailure *failure)
{
    InputImage whole;
    whole.path = path;
    whole.name = name;
    if (!IsDcxFile(path.c_str())) {
        images->push_back(whole);
        return true;
    }
    std::vector<uint8_t> head;
    uint64_t size = 0;
    if (!ReadHead(path.c_str(), &head, &size))
        return FailInput(failure, "cannot read the DCX file's page table");
    DcxTable table = ParseDcxTable(head.data(), head.size(), size);
    if (table.pages.empty()) {  // nothing to read: the file is one image that fails
        whole.error = table.error;
        images->push_back(whole);
    }
    for (const DcxPage &page : table.pages) {
        InputImage image = whole;
        image.page = page.number;
        image.pages = (int)table.pages.size();
        image.offset = page.offset;
        image.size = page.ok() ? page.size() : 0;
        image.error = page.error;
        images->push_back(image);
    }
    if (!table.error.empty())
        return FailInput(failure, table.error);
    return true;
}

bool IdentifyInputImage(const PcxModule &module, const InputImage &image, HostImage *host,
                        FileFailure *failure, InputSource *bytes)
{
    *host = HostImage{};
    if (!image.error.empty())
        return FailInput(failure, image.error);
    // The module shows the input by its name, also when it reads the copy of a stream.
    const char *shown = image.name.empty() ? image.path.c_str() : image.name.c_str();
    InputSource own = image.page ? InputSource::OfWindow(image.path, image.offset, image.size)
                                 : InputSource::OfPath(image.path);
    HFILE file = (bytes && !image.page ? *bytes : own).OpenForModule(failure);
    if (file == HFILE_ERROR)
        return false;
    std::string error;
    if (!HostIdentifyOpenFile(module, file, shown, host, &error))
        return FailInput(failure, error);
    return true;
}

OutputPlace PageOutputPlace(const OutputPlace &place, int page)
{
    // The page goes before the extension; a name that is all extension (".png") keeps it.
    size_t dot = ExtensionStart(place.name);
    if (dot == 0)
        dot = place.name.size();
    OutputPlace paged = place;
    paged.name = place.name.substr(0, dot) + "-" + std::to_string(page) + place.name.substr(dot);
    return paged;
}
