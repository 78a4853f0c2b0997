// A small module of the tests' own: a few strings and a dialog laid out like a
// properties box, registered once for the whole test program.
#pragma once

#include "platform/posix/hooks.h"

namespace testres {

constexpr UINT dialogId = 300;
constexpr int idName = 10;
constexpr int idHidden = 20;
constexpr int idPrevious = 201;
constexpr int idNext = 202;

constexpr DWORD child = WS_CHILD | WS_VISIBLE;

inline const PlatformStringResource strings[] = {
    {5, "Oui"},
    {6, "M\xE9moire globale insuffisante."},
    {7, ""},
};

inline const PlatformControlResource controls[] = {
    {-1, "STATIC", "N&om :", child | SS_LEFT, 8, 6, 28, 10},
    {idName, "EDIT", "initial", child | ES_LEFT | ES_READONLY, 40, 5, 99, 12},
    {idHidden, "STATIC", "cach\xE9", WS_CHILD | WS_DISABLED | SS_LEFT, 8, 20, 40, 10},
    {idPrevious, "BUTTON", "&Pr\xE9" "c.", child | BS_DEFPUSHBUTTON | WS_TABSTOP, 21, 40, 50, 14},
    {idNext, "BUTTON", "&Suiv.", child | BS_DEFPUSHBUTTON | WS_TABSTOP, 76, 40, 50, 14},
    {IDOK, "BUTTON", "OK", child | BS_DEFPUSHBUTTON | WS_TABSTOP, 131, 40, 50, 14},
};

inline const PlatformDialogResource dialogs[] = {
    {dialogId, "Propri\xE9t\xE9s", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 25, 23, 190, 60,
     "Helv", 8, controls, (int)(sizeof controls / sizeof controls[0])},
};

inline const PlatformResources table = {strings, 3, dialogs, 1, nullptr};

// The instance of the tests' module.
inline HINSTANCE Instance()
{
    static HINSTANCE instance = PlatformRegisterModule(&table);
    return instance;
}

}  // namespace testres
