// Helpers the commands of q32pcx share: loading the module, messages, files.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "tools/q32pcx/commands.h"

// Prints "q32pcx COMMAND: message" and a pointer to --help on stderr; returns exitUsage.
int UsageError(const char *command, const std::string &message);

// The module file the tool loads, as an absolute path: --module PATH, else
// $Q32PCX_MODULE (a relative path, a bare name too, from the working directory), else
// Q32PCX.FIO beside the tool, else where `make install` puts it (PREFIX/lib/q32pcx/ for
// a tool in PREFIX/bin/).
std::string ToolModulePath(const SharedOptions &options);
// Loads the module of the options (ToolModulePath) and starts collecting its reports;
// prints why on stderr and returns false when it cannot.
bool LoadToolModule(const SharedOptions &options, PcxModule *module);

// Every report the module made for a file, one line each on stderr:
// "q32pcx: FILE: TEXT (CONTEXT, message ID)"; fallback when the module said nothing.
void PrintFileReports(const char *path, const std::vector<HostReport> &reports,
                      const std::string &fallback);

// The report that says why the module turned a file down: the entry point's own,
// the last one made.
const HostReport *DecidingReport(const std::vector<HostReport> &reports);

// Where the file name of a path starts (after the last / or \).
size_t BaseNameStart(const std::string &path);
// The system's reason for the last failed call: strerror(errno), or on Windows the
// text of GetLastError() when it is set (system_error.h).
std::string LastSystemError();
// Forgets the last failed call's reason, so that a failure after it can tell whether
// the system gave one (errno, GetLastError); true once it has.
void ClearSystemError();
bool SystemErrorSet();

// True when the stream is a terminal.
bool IsTerminal(int fd);

// Removes the mnemonic marks of a control text: "N&om :" gives "Nom :", "&&" gives "&".
std::string WithoutMnemonic(const std::string &text);
// Code points in a UTF-8 text (the terminal width of the texts the module shows).
size_t DisplayWidth(const std::string &text);

// One value of the properties dialog with the label and group it stands under.
struct DialogField {
    std::string group;  // "Attributs", "Fichier"
    std::string label;  // "Données :", mnemonic removed
    int id;             // the value's control id
    std::string text;   // UTF-8
};
// The values of the dialog in template order: each value control with the label
// (the static without id before it) and the group box it lies in.
std::vector<DialogField> DialogFields(const HostDialogView &view);
// The JSON key of a value control of the properties dialog ("dataType" for 121 ...).
const char *DialogFieldKey(int id);
// The module's view of the file in the dialog: opens it with both buttons hidden,
// records every control and presses OK. False (with the module's reports left to
// collect) when the module shows no dialog.
bool ReadPropertiesDialog(const PcxModule &module, HGLOBAL fileData, HostDialogView *view);
