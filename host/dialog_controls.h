// Reading an open dialog's controls in either lane. The host's view of a dialog
// (HostDialogView) and the tests' dialog harness both read through these.
#pragma once

#include <string>

#include "platform/platform.h"

HWND HostControlAt(HWND dialog, int index);  // in template order, from 0; 0 past the last
int HostControlId(HWND control);             // -1: no id of its own
std::string HostControlClass(HWND control);  // upper case: "BUTTON", "STATIC", "EDIT"
DWORD HostControlStyle(HWND control);
RECT HostControlRect(HWND dialog, HWND control);  // in the dialog's client coordinates
std::string HostWindowText(HWND window);          // Windows-1252, as the window holds it
