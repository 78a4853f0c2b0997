// The module's string table and dialog template for the POSIX platform layer,
// built from the same lists as resources/q32pcx.rc.
#include "resources/resources.h"

namespace {

const PlatformStringResource strings[] = {
#define Q32_STRING(id, text) {id, text},
#include "resources/strings.inc"
#undef Q32_STRING
};

// The dialog entry expands to nothing here, leaving only controls. Child and visible styles are
// added to each, so the list need not carry them.
const PlatformControlResource dialog104Controls[] = {
#define Q32_DIALOG(id, caption, style, x, y, cx, cy, pointSize, font)
#define Q32_CONTROL(id, cls, text, style, x, y, cx, cy) \
    {id, cls, text, (DWORD)(WS_CHILD | WS_VISIBLE | (style)), x, y, cx, cy},
#include "resources/dialog104.inc"
#undef Q32_CONTROL
#undef Q32_DIALOG
};

// Second pass over the same list, now dropping the controls. Each dialog entry gets
// dialog104Controls, so another dialog would need a control array of its own.
const PlatformDialogResource dialogs[] = {
#define Q32_DIALOG(id, caption, style, x, y, cx, cy, pointSize, font) \
    {id, caption, (DWORD)(style), x, y, cx, cy, font, pointSize, dialog104Controls, \
     (int)(sizeof dialog104Controls / sizeof dialog104Controls[0])},
#define Q32_CONTROL(id, cls, text, style, x, y, cx, cy)
#include "resources/dialog104.inc"
#undef Q32_CONTROL
#undef Q32_DIALOG
};

#include "resources/version.inc"
const PlatformVersionResource version = {{Q32_FILE_VERSION}};
#undef Q32_FILE_VERSION
#undef Q32_FILE_VERSION_TEXT

}  // namespace

// A const object is local to its source file by default; extern makes it linkable. The counts
// follow the lists automatically.
extern const PlatformResources q32Resources = {
    strings, (int)(sizeof strings / sizeof strings[0]), dialogs, (int)(sizeof dialogs / sizeof dialogs[0]),
    &version,
};
