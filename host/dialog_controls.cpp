// An open dialog's controls: where the lanes differ, the platform layer's own calls
// natively and the window manager's on Windows; the rest through the calls both have.
#include "host/dialog_controls.h"

#include <cctype>

#ifndef _WIN32
#include "platform/posix/hooks.h"
#endif

HWND HostControlAt(HWND dialog, int index)
{
#ifdef _WIN32
    // Children come in z order, which is the template's order.
    HWND control = GetWindow(dialog, GW_CHILD);
    while (control && index-- > 0)
        control = GetWindow(control, GW_HWNDNEXT);
    return control;
#else
    return PlatformDialogControl(dialog, index);
#endif
}

int HostControlId(HWND control)
{
#ifdef _WIN32
    int id = GetDlgCtrlID(control);
    return id == 0xFFFF ? -1 : id;
#else
    return PlatformControlId(control);
#endif
}

std::string HostControlClass(HWND control)
{
#ifdef _WIN32
    char name[64] = "";
    GetClassNameA(control, name, sizeof name);
    std::string upper = name;
#else
    const char *name = PlatformControlClass(control);
    std::string upper = name ? name : "";
#endif
    for (char &c : upper)
        c = (char)std::toupper((unsigned char)c);
    return upper;
}

DWORD HostControlStyle(HWND control)
{
#ifdef _WIN32
    return (DWORD)GetWindowLongA(control, GWL_STYLE);
#else
    return PlatformWindowStyle(control);
#endif
}

RECT HostControlRect(HWND dialog, HWND control)
{
    RECT rect{};
    GetWindowRect(control, &rect);
    POINT topLeft{rect.left, rect.top}, bottomRight{rect.right, rect.bottom};
    ScreenToClient(dialog, &topLeft);
    ScreenToClient(dialog, &bottomRight);
    return RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

std::string HostWindowText(HWND window)
{
    char text[1024];
    int length = GetWindowTextA(window, text, sizeof text);
    return std::string(text, length > 0 && length < (int)sizeof text ? (size_t)length : 0);
}
