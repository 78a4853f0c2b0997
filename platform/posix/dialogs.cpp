// The modal dialog engine. DialogBoxParamA builds a dialog and its controls
// from a registered template, sends WM_INITDIALOG, shows the dialog and hands it
// to the installed driver, which plays the user. A dialog the driver leaves
// open is cancelled: first WM_COMMAND IDCANCEL to the procedure, then, if the
// procedure still does not end it, the layer ends it with IDCANCEL.
//
// Geometry, in pixels, from dialog units with fixed base units:
//   x and widths * 6 / 4, y and heights * 13 / 8 (each value on its own).
// A dialog whose owner is not one of the layer's windows (0, or a host window)
// has its client area at screen (100, 80); a dialog owned by one of the layer's
// dialogs has it at the owner's client origin plus the template's x, y. The
// frame is 3 pixels on each side, plus a 19-pixel caption on top with
// WS_CAPTION (1 pixel with WS_BORDER alone, none without either).
// Dialogs nest: a procedure or the driver may open another dialog while one is
// open; the owner is disabled while its nested dialog runs.
#include <cstdlib>

#include "window_table.h"

namespace {

struct DialogState {
    PlatformDialogDriver driver = nullptr;
    void *driverContext = nullptr;
};

DialogState dialogState;

constexpr const char *dialogClass = "#32770";
constexpr POINT hostClientOrigin{100, 80};
constexpr LONG frameSide = 3;
constexpr LONG captionHeight = 19;

LONG PixelsX(LONG units)
{
    return units * 6 / 4;
}

LONG PixelsY(LONG units)
{
    return units * 13 / 8;
}

// MAKEINTRESOURCEA(id) or "#id"; a template named otherwise is not in the tables.
bool TemplateId(LPCSTR name, UINT &id)
{
    if (IS_INTRESOURCE(name)) {
        id = (UINT)(ULONG_PTR)name;
        return id != 0;
    }
    if (name[0] != '#' || name[1] < '0' || name[1] > '9')
        return false;
    char *end = nullptr;
    unsigned long value = std::strtoul(name + 1, &end, 10);
    id = (UINT)value;
    return *end == '\0' && value <= 0xFFFF;
}

RECT FrameFor(DWORD style)
{
    LONG side = (style & (WS_CAPTION | DS_MODALFRAME)) ? frameSide : (style & WS_BORDER) ? 1 : 0;
    LONG caption = (style & WS_CAPTION) == WS_CAPTION ? captionHeight : 0;
    return RECT{side, side + caption, side, side};
}

POINT DialogClientOrigin(const PlatformDialogResource &resource, HWND owner)
{
    const platform::Window *ownerRecord = platform::FindDialogRecord(owner);
    if (!ownerRecord)
        return hostClientOrigin;
    POINT origin = platform::ClientOrigin(*ownerRecord);
    return POINT{origin.x + PixelsX(resource.x), origin.y + PixelsY(resource.y)};
}

platform::Window ControlWindow(const PlatformControlResource &resource, HWND dialog)
{
    platform::Window control;
    control.parent = dialog;
    control.id = resource.id;
    control.className = resource.className ? resource.className : "";
    control.text = resource.text ? resource.text : "";
    control.style = resource.style;
    LONG left = PixelsX(resource.x), top = PixelsY(resource.y);
    control.rect = RECT{left, top, left + PixelsX(resource.cx), top + PixelsY(resource.cy)};
    return control;
}

void DestroyDialog(HWND dialog)
{
    if (platform::Window *record = platform::FindDialogRecord(dialog))
        for (HWND control : record->controls)
            platform::RemoveWindowRecord(control);
    platform::RemoveWindowRecord(dialog);
}

// The dialog window and its controls, hidden until initialised; 0 when the
// window ids ran out.
HWND CreateDialogWindows(const PlatformDialogResource &resource, HWND owner, DLGPROC procedure)
{
    platform::Window window;
    window.className = dialogClass;
    window.text = resource.caption ? resource.caption : "";
    window.style = resource.style & ~(DWORD)WS_VISIBLE;
    window.isDialog = true;
    window.procedure = procedure;
    window.frame = FrameFor(resource.style);
    POINT client = DialogClientOrigin(resource, owner);
    window.rect = RECT{client.x - window.frame.left, client.y - window.frame.top,
                       client.x + PixelsX(resource.cx) + window.frame.right,
                       client.y + PixelsY(resource.cy) + window.frame.bottom};
    HWND dialog = platform::AddWindowRecord(window);
    if (!dialog)
        return 0;
    for (int i = 0; i < resource.controlCount; ++i) {
        HWND control = platform::AddWindowRecord(ControlWindow(resource.controls[i], dialog));
        if (!control) {
            DestroyDialog(dialog);
            return 0;
        }
        platform::FindDialogRecord(dialog)->controls.push_back(control);
    }
    return dialog;
}

INT_PTR CallProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    platform::Window *record = platform::FindDialogRecord(dialog);
    if (!record || !record->procedure)
        return FALSE;
    return record->procedure(dialog, message, wParam, lParam);
}

bool Ended(HWND dialog)
{
    platform::Window *record = platform::FindDialogRecord(dialog);
    return !record || record->ended;
}

void SendCommand(HWND dialog, int id)
{
    CallProcedure(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

// Initialisation, the driver, and the cancel of a dialog left open.
INT_PTR RunDialog(HWND dialog, LPARAM initParam)
{
    CallProcedure(dialog, WM_INITDIALOG, PlatformDialogControl(dialog, 0), initParam);
    if (!Ended(dialog)) {
        ShowWindow(dialog, SW_SHOW);
        if (dialogState.driver)
            dialogState.driver(dialog, dialogState.driverContext);
    }
    if (!Ended(dialog))
        SendCommand(dialog, IDCANCEL);
    if (!Ended(dialog))
        EndDialog(dialog, IDCANCEL);
    return platform::FindDialogRecord(dialog)->result;
}

}  // namespace

namespace platform {

void DialogCounts(PlatformCounts &counts)
{
    counts.dialogs = OpenDialogCount();
}

}  // namespace platform

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam)
{
    if (platform::CallFails(PlatformCallDialog))
        return -1;
    UINT id = 0;
    if (!templateName || !TemplateId(templateName, id))
        return -1;
    const PlatformDialogResource *resource = platform::FindDialogResource(instance, id);
    if (!resource)
        return -1;
    HWND dialog = CreateDialogWindows(*resource, owner, procedure);
    if (!dialog)
        return -1;
    bool ownerWasDisabled = platform::FindWindowRecord(owner) && EnableWindow(owner, FALSE);
    INT_PTR result = RunDialog(dialog, initParam);
    if (platform::FindWindowRecord(owner) && !ownerWasDisabled)
        EnableWindow(owner, TRUE);
    DestroyDialog(dialog);
    return result;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    platform::Window *record = platform::FindDialogRecord(dialog);
    if (!record)
        return FALSE;
    record->ended = true;
    record->result = result;
    return TRUE;
}

// Messages to a dialog go to its procedure (the result is the procedure's);
// WM_CLOSE that the procedure leaves alone becomes the cancel command, as the
// default dialog handling does. Controls take no messages here.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!platform::FindDialogRecord(window))
        return 0;
    INT_PTR handled = CallProcedure(window, message, wParam, lParam);
    if (message == WM_CLOSE && !handled)
        SendCommand(window, IDCANCEL);
    return handled;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!platform::FindWindowRecord(window))
        return FALSE;
    SendMessageA(window, message, wParam, lParam);
    return TRUE;
}

void PlatformSetDialogDriver(PlatformDialogDriver driver, void *context)
{
    dialogState.driver = driver;
    dialogState.driverContext = context;
}

void PlatformDialogCommand(HWND dialog, int id)
{
    if (platform::FindDialogRecord(dialog))
        SendCommand(dialog, id);
}

BOOL PlatformDialogEnded(HWND dialog)
{
    platform::Window *record = platform::FindDialogRecord(dialog);
    return record && record->ended;
}
