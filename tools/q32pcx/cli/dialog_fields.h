// The properties dialog as the tool prints it: its values with their labels and groups,
// and the texts' width on a terminal.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"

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
