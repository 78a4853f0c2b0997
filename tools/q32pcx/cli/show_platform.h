// Each platform's half of the show command's dialogs (show_posix.cpp: drawn in the
// terminal and driven by keys; show_win32.cpp: the platform's own dialog, nothing to
// draw), and what show.cpp gives them.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

constexpr int idPrevious = 201;
constexpr int idNext = 202;

// From show.cpp: the dialog drawn as text (with attributes when ansi); whether a button
// can be pressed; the terminal columns and rows the drawn dialog's screen takes.
std::string RenderDialog(const HostDialogView &view, bool ansi);
bool Pressable(const HostDialogView &view, int id);
int DialogColumns(const HostDialogView &view);
int DialogRows(const HostDialogView &view);

// Before the first dialog: how the terminal is to be drawn on.
void BeginTerminalDialogs();
// The chooser of a run in a terminal for the dialog of labels[index]: drawn and driven by
// keys, or printed once (and *interactive cleared) where the terminal cannot take it;
// none where the platform shows its own dialog.
HostDialogChooser TerminalDialogChooser(bool *interactive, size_t index,
                                        const std::vector<std::string> &labels);
// After the last dialog: the terminal as it was.
void EndTerminalDialogs();
