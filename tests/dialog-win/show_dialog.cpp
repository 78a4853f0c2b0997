// q32_show_dialog: opens the "Propriétés" dialog of the built Q32PCX.FIO for the sample
// 640 x 480 photo and holds it open for scripts/screenshot-dialog.sh. Once the dialog is on
// screen it writes the dialog's screen rectangle, "left top width height", to the ready
// file; it presses OK when the release file appears (or after a minute).
//   q32_show_dialog.exe READY_FILE RELEASE_FILE
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "module/exports.h"
#include "module/filedata.h"

namespace {

using ShowDlgFileData = decltype(&qfPcxShowDlgFileData);

const char *readyPath;
const char *releasePath;
HWND shownDialog;
int ticksLeft = 600;  // 100 ms each

HGLOBAL SamplePhoto()
{
    HGLOBAL handle = GlobalAlloc(GHND, sizeof(FileData));
    FileData *data = (FileData *)GlobalLock(handle);
    std::strcpy(data->fileName, "C:\\IMAGES\\PHOTOS\\1999\\VACANCES\\PLAGE.PCX");
    data->fileSize = 100000;
    data->readable = 1;
    data->bitsPerPixel = 8;
    data->width = 640;
    data->height = 480;
    data->xResolution = data->yResolution = 3000000;
    data->dataType = Indexed256;
    data->layout.pcxType = Indexed256;
    GlobalUnlock(handle);
    return handle;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (!shownDialog) {
        HWND dialog = FindWindowA("#32770", nullptr);
        if (!dialog || !IsWindowVisible(dialog))
            return;
        shownDialog = dialog;
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        RECT rect;
        GetWindowRect(dialog, &rect);
        if (FILE *ready = std::fopen(readyPath, "wb")) {
            std::fprintf(ready, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                         rect.bottom - rect.top);
            std::fclose(ready);
        }
        return;
    }
    if (GetFileAttributesA(releasePath) != INVALID_FILE_ATTRIBUTES || --ticksLeft <= 0)
        SendMessageA(GetDlgItem(shownDialog, IDOK), BM_CLICK, 0, 0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: q32_show_dialog READY_FILE RELEASE_FILE\n");
        return 2;
    }
    readyPath = argv[1];
    releasePath = argv[2];
    HMODULE module = LoadLibraryA("Q32PCX.FIO");
    ShowDlgFileData show =
        module ? (ShowDlgFileData)(void *)GetProcAddress(module, MAKEINTRESOURCEA(14)) : nullptr;
    if (!show) {
        std::fprintf(stderr, "Q32PCX.FIO cannot be loaded\n");
        return 1;
    }
    HGLOBAL photo = SamplePhoto();
    SetTimer(nullptr, 0, 100, Tick);
    INT_PTR result = show(0, nullptr, photo, 0, FALSE, TRUE);
    GlobalFree(photo);
    return result == 1 ? 0 : 1;
}
