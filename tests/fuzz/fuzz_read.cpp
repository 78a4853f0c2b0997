// Identification and reading of any file: qfPcxGetFileData, then qfPcxFileRead
// with a host that touches every byte of each line it is handed, some runs with a
// platform call failing. The sanitizers catch reads past the module's buffers; the
// counts catch anything left behind.
#include "fuzz_support.h"
#include "module/exports.h"
#include "module/filedata.h"

namespace {

struct Host {
    INT bitsPerPixel;
    INT width;
    INT height;
    INT linesSeen;
    uint64_t bytesTouched;
    unsigned checksum;
};

// Keeps a read of a huge but valid image short: the host stops it, which is
// itself a path worth running.
constexpr uint64_t touchBudget = 1u << 20;

INT WINAPI TouchLine(DWORD_PTR hostArg, DWORD zero, INT lineIndex, INT width, INT one,
                     LPVOID *lines, DWORD flags, INT minusOne, INT seven)
{
    Host &host = *reinterpret_cast<Host *>(hostArg);
    fuzz::Check(zero == 0 && one == 1 && minusOne == -1 && seven == 7, "callback constants");
    fuzz::Check(width == host.width, "callback width");
    fuzz::Check(lineIndex == host.linesSeen, "lines out of order");
    fuzz::Check(lineIndex >= 0 && lineIndex < host.height, "line index past the image");
    DWORD expected = LineFlagLine | (lineIndex == 0 ? (DWORD)LineFlagFirst : 0u) |
                     (lineIndex == host.height - 1 ? (DWORD)LineFlagLast : 0u);
    fuzz::Check(flags == expected, "line flags");
    fuzz::Check(lines != nullptr && lines[0] != nullptr, "no line");
    ++host.linesSeen;

    int64_t bits = (int64_t)host.bitsPerPixel * width;
    uint64_t bytes = bits > 0 ? (uint64_t)(bits + 7) / 8 : 0;
    const volatile BYTE *line = static_cast<const BYTE *>(lines[0]);
    for (uint64_t i = 0; i < bytes; ++i)
        host.checksum += line[i];
    host.bytesTouched += bytes;
    return host.bytesTouched > touchBudget ? 0 : 1;
}

// One input in four also makes one platform call of the module fail: which kind, which
// call and whether during identification or reading follow from the bytes, so a finding
// reproduces from its input alone.
struct PlannedFault {
    bool planned;
    bool duringRead;  // else during identification
    PlatformCall call;
    long nth;
};

PlannedFault PlanFault(const uint8_t *data, size_t size)
{
    static const PlatformCall kinds[] = {PlatformCallAlloc, PlatformCallLock, PlatformCallRead,
                                         PlatformCallSeek, PlatformCallPalette, PlatformCallString};
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    PlannedFault fault{hash % 4 == 0, (hash >> 2) % 2 == 1, kinds[(hash >> 3) % 6],
                       1 + (long)((hash >> 6) % 6)};
    return fault;
}

void Arm(const PlannedFault &fault, bool duringRead)
{
    if (fault.planned && fault.duringRead == duringRead)
        PlatformFailNth(fault.call, fault.nth);
}

void Disarm()
{
    PlatformResetFaults();
}

void ReadDescribedFile(HFILE file, HGLOBAL fileDataHandle, const PlannedFault &fault)
{
    FileData *fileData = static_cast<FileData *>(GlobalLock(fileDataHandle));
    fuzz::Check(fileData != nullptr, "FileData block cannot be locked");
    Host host{fileData->bitsPerPixel, fileData->width, fileData->height, 0, 0, 0};
    GlobalUnlock(fileDataHandle);

    Arm(fault, true);
    INT result = qfPcxFileRead(file, 0, fileDataHandle, reinterpret_cast<DWORD_PTR>(&host),
                               &TouchLine, 0);
    Disarm();

    fileData = static_cast<FileData *>(GlobalLock(fileDataHandle));
    // A failed lock of the host's own block leaves the read no way to reach the palette.
    if (result <= 0 && !(fault.planned && fault.call == PlatformCallLock))
        fuzz::Check(fileData->palette == 0, "palette kept after a failed or stopped read");
    if (result > 0)
        fuzz::Check(host.height > 0 && host.linesSeen == (host.height & 0xFFFF),
                    "success before the last line");
    if (fileData->palette)
        DeleteObject(fileData->palette);
    GlobalUnlock(fileDataHandle);
    fuzz::Check(GlobalFree(fileDataHandle) == 0, "FileData block cannot be freed");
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
    HFILE file = PlatformOpenMemoryFile(data, size);
    fuzz::Check(file != HFILE_ERROR, "memory file");
    PlannedFault fault = PlanFault(data, size);
    Arm(fault, false);
    INT_PTR described = qfPcxGetFileData(file, 0, 0, 0);
    Disarm();
    if (described != 0 && described != -1)
        ReadDescribedFile(file, static_cast<HGLOBAL>(described), fault);
    PlatformCloseMemoryFile(file);
    return 0;
}
