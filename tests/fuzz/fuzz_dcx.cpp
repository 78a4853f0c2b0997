// A DCX file of any content: the page table is read, every page that keeps its bytes
// becomes a memory file of its own and goes through qfPcxGetFileData and qfPcxFileRead.
// Checked: the pages that keep their bytes lie behind the table and inside the file,
// in order, each ending where the next starts; the table written for their sizes reads
// back as the same pages; a page's read hands over at most its height in lines (what
// --partial salvage counts on); nothing of the module's is left behind.
#include "fuzz_support.h"
#include "module/exports.h"
#include "module/filedata.h"
#include "tools/q32pcx/formats/pcx/dcx.h"

namespace {

// Keeps a hostile table of 1023 huge pages short: the read stops after this much.
constexpr uint64_t touchBudget = 1u << 18;

struct Host {
    INT bytesPerLine;
    uint64_t touched;
    unsigned checksum;
    int height;
    int lines;
};

INT WINAPI TouchLine(DWORD_PTR hostArg, DWORD, INT, INT, INT, LPVOID *lines, DWORD, INT, INT)
{
    Host &host = *reinterpret_cast<Host *>(hostArg);
    fuzz::Check(lines != nullptr && lines[0] != nullptr, "no line");
    const volatile BYTE *line = static_cast<const BYTE *>(lines[0]);
    for (INT i = 0; i < host.bytesPerLine; ++i)
        host.checksum += line[i];
    host.touched += (uint64_t)host.bytesPerLine;
    fuzz::Check(++host.lines <= host.height, "more lines than the page's height");
    return host.touched > touchBudget ? 0 : 1;
}

void ReadPage(const uint8_t *bytes, uint64_t size, uint64_t *touched)
{
    HFILE file = PlatformOpenMemoryFile(bytes, (size_t)size);
    fuzz::Check(file != HFILE_ERROR, "memory file");
    INT_PTR described = qfPcxGetFileData(file, 0, 0, 0);
    if (described != 0 && described != -1) {
        HGLOBAL block = (HGLOBAL)described;
        FileData *fileData = static_cast<FileData *>(GlobalLock(block));
        fuzz::Check(fileData != nullptr, "FileData block cannot be locked");
        int64_t bits = (int64_t)fileData->bitsPerPixel * fileData->width;
        Host host{bits > 0 ? (INT)((bits + 7) / 8) : 0, *touched, 0, (int)fileData->height, 0};
        GlobalUnlock(block);
        if (host.touched <= touchBudget) {
            INT read = qfPcxFileRead(file, 0, block, reinterpret_cast<DWORD_PTR>(&host), &TouchLine, 0);
            fuzz::Check(read <= 0 || host.lines == host.height, "a whole read short of lines");
        }
        *touched = host.touched;
        fileData = static_cast<FileData *>(GlobalLock(block));
        if (fileData->palette)
            DeleteObject(fileData->palette);
        GlobalUnlock(block);
        fuzz::Check(GlobalFree(block) == 0, "FileData block cannot be freed");
    }
    PlatformCloseMemoryFile(file);
}

void CheckPages(const DcxTable &table, uint64_t fileSize)
{
    fuzz::Check(table.pages.size() <= (size_t)dcxMaxPages, "more pages than a table holds");
    uint64_t tableEnd = 4 + 4 * (table.pages.size() + (table.error.empty() ? 1 : 0));
    const DcxPage *previous = nullptr;
    for (size_t i = 0; i < table.pages.size(); ++i) {
        const DcxPage &page = table.pages[i];
        fuzz::Check(page.number == (int)i + 1, "pages numbered out of turn");
        if (!page.ok())
            continue;
        fuzz::Check(page.offset >= tableEnd, "a page inside the table");
        fuzz::Check(page.offset < page.end && page.end <= fileSize, "a page outside the file");
        if (previous)
            fuzz::Check(previous->end == page.offset, "pages overlap or leave a gap");
        previous = &page;
    }
    if (previous)
        fuzz::Check(previous->end == fileSize, "the last page does not reach the end");
}

// The sizes of the pages read, written as a table again, give the same pages.
void CheckRewritten(const DcxTable &table)
{
    std::vector<uint64_t> sizes;
    for (const DcxPage &page : table.pages)
        if (page.ok())
            sizes.push_back(page.size());
    std::vector<uint8_t> written;
    FileFailure failure;
    if (!BuildDcxTable(sizes, &written, &failure)) {
        fuzz::Check(sizes.empty(), "the sizes of pages read cannot be written");
        return;
    }
    uint64_t fileSize = dcxTableBytes;
    for (uint64_t size : sizes)
        fileSize += size;
    DcxTable reread = ParseDcxTable(written.data(), written.size(), fileSize);
    fuzz::Check(reread.error.empty() && reread.pages.size() == sizes.size(), "rewritten table");
    for (size_t i = 0; i < sizes.size(); ++i)
        fuzz::Check(reread.pages[i].ok() && reread.pages[i].size() == sizes[i], "rewritten page");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::AttachModuleOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::AttachModuleOnce();
    fuzz::LeftBehindCheck leftBehind;
    DcxTable table = ParseDcxTable(data, size < dcxTableBytes ? size : dcxTableBytes, size);
    if (!IsDcx(data, size)) {
        fuzz::Check(table.pages.empty() && !table.error.empty(), "pages in a file that is no DCX");
        return 0;
    }
    CheckPages(table, size);
    CheckRewritten(table);
    uint64_t touched = 0;
    for (const DcxPage &page : table.pages)
        if (page.ok())
            ReadPage(data + page.offset, page.size(), &touched);
    return 0;
}
