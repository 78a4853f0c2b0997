// The properties dialog over any FileData block: qfPcxShowDlgFileData with the 754
// bytes taken from the input (a name without terminator, any sizes, types and counts),
// the regional settings absent. Every control text must be a terminated string, and the
// dialog, its parameter block and the screen context must all be given back.
#include <cstring>

#include "fuzz_support.h"
#include "module/exports.h"
#include "module/filedata.h"

namespace {

const char missingSettings[] = "/nonexistent/q32pcx-fuzz/win.ini";

// Reads every control the way a host's screen would, then closes the dialog.
void ReadEveryControl(HWND dialog, void *)
{
    char text[1024];
    for (int i = 0; HWND control = PlatformDialogControl(dialog, i); ++i) {
        int length = GetWindowTextA(control, text, (int)sizeof text);
        fuzz::Check(length >= 0 && length < (int)sizeof text, "control text length");
        fuzz::Check(std::memchr(text, 0, sizeof text) != nullptr, "control text terminator");
    }
    PlatformDialogCommand(dialog, IDCANCEL);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::AttachModuleOnce();
    PlatformSetProfilePath(missingSettings);
    PlatformSetDialogDriver(&ReadEveryControl, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::LeftBehindCheck leftBehind;
    PlatformCounts before = PlatformGetCounts();
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FileData));
    BYTE *bytes = static_cast<BYTE *>(GlobalLock(handle));
    std::memcpy(bytes, data, size < sizeof(FileData) ? size : sizeof(FileData));
    BOOL previous = size > sizeof(FileData) && (data[sizeof(FileData)] & 1);
    BOOL next = size > sizeof(FileData) && (data[sizeof(FileData)] & 2);
    GlobalUnlock(handle);

    INT_PTR result = qfPcxShowDlgFileData(0, 0, handle, 0, previous, next);
    fuzz::Check(result == 1, "the dialog closed with Cancel must say so");

    PlatformCounts after = PlatformGetCounts();
    fuzz::Check(after.dialogs == before.dialogs, "a dialog was left open");
    fuzz::Check(after.deviceContexts == before.deviceContexts, "a screen context was kept");
    GlobalFree(handle);
    return 0;
}
