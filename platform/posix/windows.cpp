// The window calls on the dialogs and controls that DialogBoxParamA creates.
// Coordinates: a dialog's window rectangle is on the screen; a control's
// rectangle is in its dialog's client coordinates, and a control has no frame,
// so its client area is its whole rectangle.
#include "window_table.h"

namespace {

// Dialogs and controls share this one table and its id range; isDialog tells them apart. Records
// refer to each other by handle, so each step from a dialog to a control or back is a fresh lookup
// that can fail.
struct WindowState {
    platform::HandleTable<platform::Window> windows{platform::windowFirst, platform::windowLast};
};

WindowState windowState;

// Searches in template order, so the first of several controls with the same id wins. A control's
// handle passed as dialog gives null.
platform::Window *FindControl(HWND dialog, int id)
{
    platform::Window *owner = platform::FindDialogRecord(dialog);
    if (!owner)
        return nullptr;
    for (HWND control : owner->controls) {
        platform::Window *window = platform::FindWindowRecord(control);
        // Only the low 16 bits count, so a control stored with id -1 is also found as 0xFFFF.
        if (window && (WORD)window->id == (WORD)id)
            return window;
    }
    return nullptr;
}

// What GetWindowTextA & co. give for a missing window: nothing, an empty text.
UINT NoText(LPSTR out, int size)
{
    // Ends a usable buffer with a NUL and returns 0; a null buffer or a size of 0 is left alone.
    return (UINT)platform::CopyText("", out, size);
}

LONG Width(const RECT &rect)
{
    return rect.right - rect.left;
}

LONG Height(const RECT &rect)
{
    return rect.bottom - rect.top;
}

}  // namespace

namespace platform {

Window *FindWindowRecord(HWND window)
{
    return windowState.windows.Find(window);
}

Window *FindDialogRecord(HWND dialog)
{
    Window *window = FindWindowRecord(dialog);
    return window && window->isDialog ? window : nullptr;
}

HWND AddWindowRecord(const Window &window)
{
    return windowState.windows.Add(window);
}

// Drops this one record only. The handles in a dialog's controls list need calls of their own.
void RemoveWindowRecord(HWND window)
{
    windowState.windows.Remove(window);
}

int OpenDialogCount()
{
    int count = 0;
    // The flag adds 1 for a dialog and 0 for a control.
    windowState.windows.ForEach([&](uint32_t, const Window &window) { count += window.isDialog; });
    return count;
}

// A dialog at (100, 50) with a frame of 3 left and 22 top has its client origin at (103, 72); a
// control at (10, 20) in it then starts at (113, 92).
POINT ClientOrigin(const Window &window)
{
    if (window.isDialog)
        return POINT{window.rect.left + window.frame.left, window.rect.top + window.frame.top};
    const Window *parent = FindWindowRecord(window.parent);
    // Without a parent record the control's rectangle is taken as screen coordinates.
    POINT origin = parent ? ClientOrigin(*parent) : POINT{0, 0};
    return POINT{origin.x + window.rect.left, origin.y + window.rect.top};
}

}  // namespace platform

HWND GetDlgItem(HWND dialog, int id)
{
    platform::Window *control = FindControl(dialog, id);
    if (!control)
        return 0;
    // FindControl yields a record, not its handle, so the handle is recovered by comparing record
    // addresses. The dialog lookup cannot be null here, because FindControl has just succeeded
    // with it.
    for (HWND handle : platform::FindDialogRecord(dialog)->controls)
        if (platform::FindWindowRecord(handle) == control)
            return handle;
    return 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    platform::Window *control = FindControl(dialog, id);
    if (!control)
        return FALSE;
    // A null text clears the control; assigning null to a std::string would be undefined.
    control->text = text ? text : "";
    return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR out, int size)
{
    platform::Window *control = FindControl(dialog, id);
    if (!control)
        return NoText(out, size);
    return (UINT)platform::CopyText(control->text.c_str(), out, size);
}

int GetWindowTextA(HWND window, LPSTR out, int size)
{
    platform::Window *record = platform::FindWindowRecord(window);
    if (!record)
        return (int)NoText(out, size);
    return platform::CopyText(record->text.c_str(), out, size);
}

BOOL GetWindowRect(HWND window, RECT *rect)
{
    platform::Window *record = platform::FindWindowRecord(window);
    if (!record || !rect)
        return FALSE;
    if (record->isDialog) {
        *rect = record->rect;
        return TRUE;
    }
    // Moves the control from client to screen coordinates while keeping its size: origin (113, 92)
    // and size 60 by 14 give {113, 92, 173, 106}.
    POINT origin = platform::ClientOrigin(*record);
    *rect = RECT{origin.x, origin.y, origin.x + Width(record->rect), origin.y + Height(record->rect)};
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT *rect)
{
    platform::Window *record = platform::FindWindowRecord(window);
    if (!record || !rect)
        return FALSE;
    // All zero for a control. A dialog of 200 by 150 with a frame of 3, 22, 3, 3 (left, top,
    // right, bottom) has a client area of 194 by 125.
    const RECT &frame = record->frame;
    *rect = RECT{0, 0, Width(record->rect) - frame.left - frame.right,
                 Height(record->rect) - frame.top - frame.bottom};
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT *point)
{
    platform::Window *record = platform::FindWindowRecord(window);
    if (!record || !point)
        return FALSE;
    // With a client origin of (103, 72), the screen point (120, 100) becomes (17, 28).
    POINT origin = platform::ClientOrigin(*record);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// x, y: the parent's client coordinates for a control, the screen for a dialog.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL)
{
    platform::Window *record = platform::FindWindowRecord(window);
    if (!record)
        return FALSE;
    // A negative size counts as 0, so right and bottom never fall below left and top.
    record->rect = RECT{x, y, x + (width > 0 ? width : 0), y + (height > 0 ? height : 0)};
    return TRUE;
}

// Nonzero when the window was visible before.
BOOL ShowWindow(HWND window, int command)
{
    platform::Window *record = platform::FindWindowRecord(window);
    if (!record)
        return FALSE;
    // Read before the style changes, since the result is the earlier state. FALSE therefore also
    // means "was hidden", not just a missing window.
    BOOL wasVisible = (record->style & WS_VISIBLE) != 0;
    // Every command other than SW_HIDE shows the window.
    if (command == SW_HIDE)
        record->style &= ~(DWORD)WS_VISIBLE;
    else
        record->style |= WS_VISIBLE;
    return wasVisible;
}

// Nonzero when the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable)
{
    platform::Window *record = platform::FindWindowRecord(window);
    if (!record)
        return FALSE;
    BOOL wasDisabled = (record->style & WS_DISABLED) != 0;
    if (enable)
        record->style &= ~(DWORD)WS_DISABLED;
    else
        record->style |= WS_DISABLED;
    return wasDisabled;
}

// Visible only when its dialog is visible too.
BOOL IsWindowVisible(HWND window)
{
    // Climbs from the control to its dialog and stops at the first hidden one. A missing record on
    // the way, such as a dialog already removed, ends the loop with FALSE.
    for (platform::Window *record = platform::FindWindowRecord(window); record;
         record = platform::FindWindowRecord(record->parent)) {
        if (!(record->style & WS_VISIBLE))
            return FALSE;
        if (!record->parent)
            return TRUE;
    }
    return FALSE;
}

BOOL IsWindowEnabled(HWND window)
{
    platform::Window *record = platform::FindWindowRecord(window);
    // Looks at the window's own style only: a control in a disabled dialog still counts as
    // enabled.
    return record && !(record->style & WS_DISABLED);
}

// The index counts from 0 in template order; 0 is returned past either end, so a caller can step
// through until then.
HWND PlatformDialogControl(HWND dialog, int index)
{
    platform::Window *record = platform::FindDialogRecord(dialog);
    if (!record || index < 0 || index >= (int)record->controls.size())
        return 0;
    return record->controls[(size_t)index];
}

// 0 stands for a missing window, -1 for a control without an id.
int PlatformControlId(HWND control)
{
    platform::Window *record = platform::FindWindowRecord(control);
    return record ? record->id : 0;
}

// The pointer leads into the record's own string, so it must not be used after the record is
// removed.
const char *PlatformControlClass(HWND control)
{
    platform::Window *record = platform::FindWindowRecord(control);
    return record ? record->className.c_str() : nullptr;
}

DWORD PlatformWindowStyle(HWND window)
{
    platform::Window *record = platform::FindWindowRecord(window);
    return record ? record->style : 0;
}
