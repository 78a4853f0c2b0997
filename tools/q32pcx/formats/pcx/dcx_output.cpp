#include "tools/q32pcx/formats/pcx/dcx_output.h"

#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

// Pages whose worst case (3 bytes a pixel, doubled by the run-length code) stays
// under this are written in memory.
constexpr uint64_t pageInMemory = 64u << 20;

bool WriteAll(HFILE file, const uint8_t *bytes, size_t size)
{
    return _lwrite(file, (LPCCH)bytes, (UINT)size) == (UINT)size;
}

}  // namespace

bool DcxWriter::Begin(std::string *error)
{
    std::vector<uint8_t> reserved(dcxTableBytes, 0);
    if (!WriteAll(out_, reserved.data(), reserved.size())) {
        *error = "cannot write the DCX file's page table";
        return false;
    }
    return true;
}

bool DcxWriter::AddPage(HFILE page, std::string *error)
{
    if (sizes_.size() >= (size_t)dcxMaxPages) {
        *error = "a DCX file holds at most " + std::to_string(dcxMaxPages) + " pages";
        return false;
    }
    uint64_t size = 0;
    if (!HostAppendFile(page, out_, &size, error))
        return false;
    sizes_.push_back(size);
    return true;
}

bool DcxWriter::Finish(std::string *error)
{
    std::vector<uint8_t> table;
    if (!BuildDcxTable(sizes_, &table, error))
        return false;
    if (_llseek(out_, 0, FILE_BEGIN) != 0 || !WriteAll(out_, table.data(), table.size())) {
        *error = "cannot write the DCX file's page table";
        return false;
    }
    return true;
}

HFILE CreatePageScratchFile(int width, int height, std::string *error)
{
    uint64_t worst = (uint64_t)(width > 0 ? width : 0) * (uint64_t)(height > 0 ? height : 0) * 6;
    return HostCreateScratchFile(worst <= pageInMemory, error);
}
