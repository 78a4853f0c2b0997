/*
 * Turns the recorded controls of a dialog into labelled, grouped values. ReadPropertiesDialog
 * fills a HostDialogView, DialogFields walks its controls in order, and DialogFieldKey names a
 * value by its control id. Labels and group captions lose their mnemonic marks on the way, while
 * values keep their text as it stands.
 */
#include "tools/q32pcx/cli/dialog_fields.h"

std::string WithoutMnemonic(const std::string &text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // A lone & at the very end marks nothing and stays.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

size_t DisplayWidth(const std::string &text)
{
    size_t width = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so "é" (C3 A9) counts once.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++width;
    return width;
}

namespace {

bool IsGroupBox(const HostDialogControl &control)
{
    return control.className == "BUTTON" && (control.style & 0xF) == 0x7;  // BS_GROUPBOX
}

}  // namespace

std::vector<DialogField> DialogFields(const HostDialogView &view)
{
    std::vector<DialogField> fields;
    std::string group, label;
    for (const HostDialogControl &control : view.controls) {
        if (IsGroupBox(control)) {
            group = WithoutMnemonic(control.text);
        } else if (control.className == "STATIC" && control.id == -1) {
            label = WithoutMnemonic(control.text);
        } else if (control.className == "STATIC" || control.className == "EDIT") {
            fields.push_back({group, label, control.id, control.text});
            // A label serves one value only; the group stays until the next box.
            label.clear();
        }
    }
    return fields;
}

const char *DialogFieldKey(int id)
{
    switch (id) {
    case 121: return "dataType";
    case 122: return "width";
    case 123: return "height";
    case 124: return "resolution";
    case 125: return "imageSize";
    case 126: return "fileName";
    case 127: return "format";
    case 128: return "compression";
    case 129: return "preview";
    case 130: return "fileSize";
    case 131: return "readable";
    default: return nullptr;
    }
}

bool ReadPropertiesDialog(const PcxModule &module, HGLOBAL fileData, HostDialogView *view)
{
    bool seen = false;
    INT_PTR result = HostShowDialog(module, fileData, FALSE, FALSE, [&](const HostDialogView &open) {
        *view = open;
        seen = true;
        return IDOK;
    });
    // A result of IDOK counts only if the callback ran and filled *view.
    return seen && result == IDOK;
}
