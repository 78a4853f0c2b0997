#include "tools/q32pcx/formats/pcx/dcx_output.h"

#include "tools/q32pcx/files/system_error.h"
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

// Pages whose worst case (3 bytes a pixel, doubled by the run-length code) stays
// under this are written in memory.
constexpr uint64_t pageInMemory = 64u << 20;

// The system's reason for the write that just failed, as every other output gives it.
std::string WriteError()
{
    return "write error: " + SystemErrorText(LastWriteErrorCode());
}

// False with *error the system's reason.
bool WriteAll(HFILE file, const uint8_t *bytes, size_t size, std::string *error)
{
    ForgetSystemError();
    if (_lwrite(file, (LPCCH)bytes, (UINT)size) == (UINT)size)
        return true;
    *error = WriteError();
    return false;
}

}  // namespace

bool DcxWriter::Begin(std::string *error)
{
    std::vector<uint8_t> reserved(dcxTableBytes, 0);
    return WriteAll(out_, reserved.data(), reserved.size(), error);
}

bool DcxWriter::AddPage(HFILE page, std::string *error)
{
    if (sizes_.size() >= (size_t)dcxMaxPages) {
        *error = "a DCX file holds at most " + std::to_string(dcxMaxPages) + " pages";
        return false;
    }
    uint64_t size = 0;
    ForgetSystemError();
    if (!HostAppendFile(page, out_, &size, error)) {
        if (error->compare(0, 12, "cannot write") == 0)  // not the page's own reading
            *error = WriteError();
        return false;
    }
    sizes_.push_back(size);
    return true;
}

bool DcxWriter::Finish(std::string *error)
{
    std::vector<uint8_t> table;
    if (!BuildDcxTable(sizes_, &table, error))
        return false;
    if (_llseek(out_, 0, FILE_BEGIN) != 0) {
        *error = "cannot seek back to the DCX file's page table";
        return false;
    }
    return WriteAll(out_, table.data(), table.size(), error);
}

HFILE CreatePageScratchFile(int width, int height, std::string *error)
{
    uint64_t worst = (uint64_t)(width > 0 ? width : 0) * (uint64_t)(height > 0 ? height : 0) * 6;
    return HostCreateScratchFile(worst <= pageInMemory, error);
}
