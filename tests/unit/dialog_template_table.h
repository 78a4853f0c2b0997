// Dialog template 104 as resources/dialog104.inc writes it, expanded here as the resource
// compiler and the platform layer's table expand it: every control a visible child. Shared
// by the template check (the compiled resource, the registered table) and the live dialog's
// geometry check.
#pragma once

#include <string>

#include "platform/platform.h"

struct ControlTemplate {
    int id;
    std::string className, text;
    DWORD style;
    int x, y, cx, cy;
};

struct DialogFrame {
    int id;
    std::string caption;
    DWORD style;
    int x, y, cx, cy, pointSize;
    std::string fontName;
};

namespace dialog104 {

#define Q32_DIALOG(id, caption, style, x, y, cx, cy, pointSize, font) \
    {id, caption, (DWORD)(style), x, y, cx, cy, pointSize, font},
#define Q32_CONTROL(id, cls, text, style, x, y, cx, cy)
inline const DialogFrame expectedFrame[] = {
#include "resources/dialog104.inc"
};
#undef Q32_DIALOG
#undef Q32_CONTROL

#define Q32_DIALOG(id, caption, style, x, y, cx, cy, pointSize, font)
#define Q32_CONTROL(id, cls, text, style, x, y, cx, cy) \
    {id, cls, text, (DWORD)(WS_CHILD | WS_VISIBLE | (style)), x, y, cx, cy},
inline const ControlTemplate expectedControls[] = {
#include "resources/dialog104.inc"
};
#undef Q32_DIALOG
#undef Q32_CONTROL

constexpr int controlCount = (int)(sizeof expectedControls / sizeof expectedControls[0]);

}  // namespace dialog104
