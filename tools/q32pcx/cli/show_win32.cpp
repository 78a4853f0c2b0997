// The show command's dialogs on Windows: the platform shows its own dialog, so there is
// no terminal to draw on.
#include "tools/q32pcx/cli/show_platform.h"

void BeginTerminalDialogs() {}

HostDialogChooser TerminalDialogChooser(bool *, size_t, const std::vector<std::string> &)
{
    return {};
}

void EndTerminalDialogs() {}
