/*
 * Builds the output in three steps on one open file: zeros that hold the table's place, then the
 * pages, then the real table over those zeros. The steps must run in that order, and they share
 * the list of page sizes from which the table is built.
 */
#include "tools/q32pcx/formats/pcx/dcx_output.h"

#include "tools/q32pcx/files/system_error.h"
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

// Pages whose worst case (3 bytes a pixel, doubled by the run-length code) stays
// under this are written in memory.
constexpr uint64_t pageInMemory = 64u << 20;

// False with *failure the system's reason.
bool WriteAll(HFILE file, const uint8_t *bytes, size_t size, FileFailure *failure)
{
    ForgetSystemError();
    if (_lwrite(file, (LPCCH)bytes, (UINT)size) == (UINT)size)
        return true;
    // A short count lands here too, not just an outright error.
    return FailWrite(failure, LastWriteErrorCode());
}

}  // namespace

bool DcxWriter::Begin(FileFailure *failure)
{
    std::vector<uint8_t> reserved(dcxTableBytes, 0);
    return WriteAll(out_, reserved.data(), reserved.size(), failure);
}

bool DcxWriter::AddPage(HFILE page, FileFailure *failure)
{
    if (sizes_.size() >= (size_t)dcxMaxPages)
        return FailOutput(failure, "a DCX file holds at most " + std::to_string(dcxMaxPages) + " pages");
    uint64_t size = 0;
    ForgetSystemError();
    std::string error;
    if (!HostAppendFile(page, out_, &size, &error)) {
        // The error text is the only sign of which side failed, so this depends on its first 12
        // characters.
        if (error.compare(0, 12, "cannot write") == 0)  // not the page's own reading
            return FailWrite(failure, LastWriteErrorCode());
        return FailOutput(failure, error);
    }
    // Recorded only after a full copy, in page order.
    sizes_.push_back(size);
    return true;
}

bool DcxWriter::Finish(FileFailure *failure)
{
    std::vector<uint8_t> table;
    if (!BuildDcxTable(sizes_, &table, failure))
        return false;
    if (_llseek(out_, 0, FILE_BEGIN) != 0)
        return FailOutput(failure, "cannot seek back to the DCX file's page table");
    return WriteAll(out_, table.data(), table.size(), failure);
}

HFILE CreatePageScratchFile(int width, int height, FileFailure *failure)
{
    // 4000 × 2500 gives 60,000,000 bytes, within the 67,108,864 allowed in memory; 4000 × 3000
    // gives 72,000,000 and is not.
    uint64_t worst = (uint64_t)(width > 0 ? width : 0) * (uint64_t)(height > 0 ? height : 0) * 6;
    std::string error;
    HFILE scratch = HostCreateScratchFile(worst <= pageInMemory, &error);
    if (scratch == HFILE_ERROR)
        FailOutput(failure, error);
    return scratch;
}
