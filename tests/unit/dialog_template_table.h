// Dialog template 104 as it must be: the 27 controls in template order, styles in full.
// Shared by the template check and the live dialog's geometry check.
#pragma once

#include <string>

#include "platform/platform.h"

struct ControlTemplate {
    int id;
    std::string className, text;
    DWORD style;
    int x, y, cx, cy;
};

namespace dialog104 {

constexpr DWORD child = WS_CHILD | WS_VISIBLE;
constexpr DWORD label = child | SS_LEFT | WS_GROUP;
constexpr DWORD push = child | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP;

inline const ControlTemplate expectedControls[] = {
    {-1, "BUTTON", "Attributs", child | BS_GROUPBOX, 8, 6, 189, 54},
    {-1, "STATIC", "Donn\xe9" "es :", label, 18, 20, 40, 10},
    {121, "STATIC", "", label | SS_NOPREFIX, 66, 20, 96, 10},
    {-1, "STATIC", "Larg. :", label, 18, 32, 22, 10},
    {122, "STATIC", "", label, 46, 32, 46, 10},
    {-1, "STATIC", "Haut. :", label, 18, 44, 22, 10},
    {123, "STATIC", "", label, 46, 44, 46, 10},
    {-1, "STATIC", "R\xe9s. :", label, 96, 32, 22, 10},
    {124, "STATIC", "", label, 120, 33, 55, 10},  // one unit below its label
    {-1, "STATIC", "Taille :", label, 96, 44, 22, 10},
    {125, "STATIC", "", label, 120, 44, 55, 10},
    {-1, "BUTTON", "Fichier", child | BS_GROUPBOX, 8, 66, 189, 90},
    {-1, "STATIC", "N&om :", label, 18, 80, 28, 10},
    // Read-only, without border or tab stop.
    {126, "EDIT", "", child | ES_LEFT | WS_GROUP | ES_AUTOHSCROLL | ES_READONLY, 68, 79, 99, 12},
    {-1, "STATIC", "Format :", label, 18, 92, 28, 10},
    {127, "STATIC", "", label, 68, 92, 96, 10},
    {-1, "STATIC", "Compression :", label, 18, 104, 44, 10},
    {128, "STATIC", "", label, 68, 104, 96, 10},
    {-1, "STATIC", "Aper\xe7u :", label, 18, 116, 34, 10},
    {129, "STATIC", "", label, 68, 116, 96, 10},
    {-1, "STATIC", "Taille :", label, 18, 128, 22, 10},
    {130, "STATIC", "", label, 68, 128, 96, 10},
    {-1, "STATIC", "Lisible :", label, 18, 140, 38, 10},
    {131, "STATIC", "", label, 68, 140, 96, 10},
    {201, "BUTTON", "&Pr\xe9" "c.", push, 21, 162, 50, 14},
    {202, "BUTTON", "&Suiv.", push, 76, 162, 50, 14},
    {1, "BUTTON", "OK", push, 131, 162, 50, 14},
};

constexpr int controlCount = (int)(sizeof expectedControls / sizeof expectedControls[0]);

}  // namespace dialog104
