// Plays the user of the properties dialog in either lane: natively through the platform
// layer's dialog driver, under Windows from a timer inside the real modal loop. The
// script reads the open dialog with the ordinary Win32 calls and presses its buttons.
#pragma once

#include <functional>
#include <string>

#include "host/dialog_controls.h"
#include "platform/platform.h"

using DialogScript = std::function<void(HWND dialog)>;

struct DialogRun {
    INT_PTR result;       // what qfPcxShowDlgFileData returned
    bool scriptRan;       // the dialog opened and the script saw it
    bool endedByScript;   // the script's own presses ended it, not the harness
};

// Shows the dialog for fileData and runs script once it is open. A script may show a
// further dialog from inside (nesting).
DialogRun ShowScripted(HGLOBAL fileData, BOOL enablePrevious, BOOL enableNext,
                       const DialogScript &script);

// The buttons as the user reaches them.
void PressButton(HWND dialog, int id);  // a click on the button
void PressEscape(HWND dialog);          // the Escape key
void PressCloseBox(HWND dialog);        // the caption's close box

// The controls are read through host/dialog_controls.h, as the host reads them.

// Where the template's dialog units put a control, in the dialog's client pixels.
RECT UnitsToPixels(HWND dialog, int x, int y, int cx, int cy);

// The "intl" settings of the user, changed for one scope and restored afterwards;
// null value: the key is absent. Every key starts absent.
class IntlSettings {
public:
    IntlSettings();
    ~IntlSettings();
    IntlSettings(const IntlSettings &) = delete;
    IntlSettings &operator=(const IntlSettings &) = delete;
    void Set(const char *key, const char *value);

private:
    struct Saved;
    Saved *saved_;
};
