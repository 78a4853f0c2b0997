// The windows of the dialog engine: one record per dialog and per control,
// shared by windows.cpp (the window calls) and dialogs.cpp (the engine).
// Not part of the layer's interface.
#pragma once

#include <string>
#include <vector>

#include "internal.h"

namespace platform {

struct Window {
    HWND parent = 0;        // 0 for a dialog
    int id = 0;             // a control's id (-1: none)
    std::string className;  // "BUTTON", "STATIC", "EDIT"; "#32770" for a dialog
    std::string text;       // Windows-1252
    DWORD style = 0;        // WS_VISIBLE and WS_DISABLED follow ShowWindow / EnableWindow
    // A control: its rectangle in the parent's client coordinates. A dialog: its
    // window rectangle on the screen, with the frame around its client area.
    RECT rect{};
    RECT frame{};  // thickness of the frame on each side (dialogs only)

    // Dialogs only.
    bool isDialog = false;
    DLGPROC procedure = nullptr;
    std::vector<HWND> controls;  // template order
    bool ended = false;
    INT_PTR result = 0;
};

Window *FindWindowRecord(HWND window);
Window *FindDialogRecord(HWND dialog);
HWND AddWindowRecord(const Window &window);
void RemoveWindowRecord(HWND window);
int OpenDialogCount();

// Where the window's client area starts on the screen.
POINT ClientOrigin(const Window &window);

}  // namespace platform
