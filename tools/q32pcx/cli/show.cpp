// q32pcx show: the module's properties dialog for each file. "&Préc." and "&Suiv."
// step through the list as the module's flags say: the module is told which of the
// two make sense, and its result 2 or 3 moves to the previous or next file.
// Natively the dialog is drawn in the terminal and driven by keys; without a
// terminal each dialog is printed once.
#include <cstdio>
#include <cstring>

#include "tools/q32pcx/batch/terminal.h"
#include "tools/q32pcx/cli/dialog_fields.h"
#include "tools/q32pcx/cli/module_load.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/show_platform.h"
#include "tools/q32pcx/cli/usage.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/formats/pcx/dcx_input.h"

namespace {

// ---- drawing the dialog as text ------------------------------------------------------------
// Pixels to character cells: 4 pixels a column, 20 a row, which keeps every line of
// the dialog on its own row and the whole dialog within 80 columns.
constexpr int pixelsPerColumn = 4;
constexpr int pixelsPerRow = 20;

enum CellStyle { styleNormal, styleDim, styleUnderline };

struct Cell {
    std::string glyph = " ";  // one UTF-8 character
    CellStyle style = styleNormal;
};

class TextCanvas {
public:
    TextCanvas(int columns, int rows) : columns_(columns), cells_(rows, std::vector<Cell>(columns)) {}

    void put(int row, int column, const std::string &glyph, CellStyle style = styleNormal)
    {
        if (row >= 0 && row < (int)cells_.size() && column >= 0 && column < columns_)
            cells_[row][column] = {glyph, style};
    }
    // Writes text from column on, at most width cells; '&' marks the next letter.
    void text(int row, int column, const std::string &utf8, int width, CellStyle style)
    {
        bool mnemonic = false;
        for (size_t i = 0; i < utf8.size() && width > 0;) {
            if (utf8[i] == '&' && !mnemonic && i + 1 < utf8.size() && utf8[i + 1] != '&') {
                mnemonic = true;
                ++i;
                continue;
            }
            if (utf8[i] == '&' && i + 1 < utf8.size() && utf8[i + 1] == '&')
                ++i;
            size_t length = 1;
            while (i + length < utf8.size() && (utf8[i + length] & 0xC0) == 0x80)
                ++length;
            put(row, column++, utf8.substr(i, length),
                mnemonic && style == styleNormal ? styleUnderline : style);
            mnemonic = false;
            i += length;
            --width;
        }
    }
    void box(int top, int left, int bottom, int right, const std::string &title)
    {
        for (int column = left + 1; column < right; ++column) {
            put(top, column, "─");
            put(bottom, column, "─");
        }
        for (int row = top + 1; row < bottom; ++row) {
            put(row, left, "│");
            put(row, right, "│");
        }
        put(top, left, "┌");
        put(top, right, "┐");
        put(bottom, left, "└");
        put(bottom, right, "┘");
        if (!title.empty()) {
            put(top, left + 1, " ");
            text(top, left + 2, title, right - left - 4, styleNormal);
            put(top, left + 2 + (int)DisplayWidth(WithoutMnemonic(title)), " ");
        }
    }
    std::string render(bool ansi) const
    {
        std::string out;
        for (const std::vector<Cell> &row : cells_) {
            CellStyle current = styleNormal;
            std::string line;
            for (const Cell &cell : row) {
                if (ansi && cell.style != current) {
                    line += cell.style == styleDim ? "\x1b[2m"
                            : cell.style == styleUnderline ? "\x1b[4m"
                                                           : "\x1b[0m";
                    current = cell.style;
                }
                line += cell.glyph;
            }
            if (ansi && current != styleNormal)
                line += "\x1b[0m";
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            out += line + "\n";
        }
        return out;
    }

private:
    int columns_;
    std::vector<std::vector<Cell>> cells_;
};

int Column(LONG x)
{
    return (int)(x / pixelsPerColumn);
}

int Row(LONG y)
{
    return (int)(y / pixelsPerRow);
}

bool IsGroupBox(const HostDialogControl &control)
{
    return control.className == "BUTTON" && (control.style & 0xF) == 0x7;
}

}  // namespace

// The whole dialog: its frame with the caption, then every visible control where
// the dialog places it. Disabled buttons are drawn in parentheses (and dim).
std::string RenderDialog(const HostDialogView &view, bool ansi)
{
    int columns = Column(view.client.right) + 1, rows = Row(view.client.bottom) + 1;
    TextCanvas canvas(columns + 2, rows + 2);
    canvas.box(0, 0, rows + 1, columns + 1, view.caption);
    for (const HostDialogControl &control : view.controls) {
        if (!control.visible)
            continue;
        int top = Row(control.rect.top) + 1, left = Column(control.rect.left) + 1;
        int bottom = Row(control.rect.bottom - 1) + 1, right = Column(control.rect.right - 1) + 1;
        int width = right - left + 1;
        if (IsGroupBox(control)) {
            canvas.box(top, left, bottom, right, control.text);
        } else if (control.className == "BUTTON") {
            std::string caption = WithoutMnemonic(control.text);
            int inner = (int)DisplayWidth(caption) + 2;
            int start = left + (width - inner - 2) / 2;
            CellStyle style = control.enabled ? styleNormal : styleDim;
            canvas.put(top, start, control.enabled ? "[" : "(", style);
            canvas.text(top, start + 2, control.text, inner - 2, style);
            canvas.put(top, start + inner + 1, control.enabled ? "]" : ")", style);
        } else {
            canvas.text(top, left, control.text, width,
                        control.enabled ? styleNormal : styleDim);
        }
    }
    return canvas.render(ansi);
}

bool Pressable(const HostDialogView &view, int id)
{
    const HostDialogControl *control = view.control(id);
    return control && control->visible && control->enabled;
}

// The terminal columns the drawn dialog takes.
int DialogColumns(const HostDialogView &view)
{
    return Column(view.client.right) + 3;
}

// The terminal rows the screen of a dialog takes: the title line, the dialog in its
// frame and the line of keys.
int DialogRows(const HostDialogView &view)
{
    return Row(view.client.bottom) + 1 + 2 + 2;
}

int RunShow(int argc, char **argv)
{
    SharedOptions options = ToolDefaults();
    ParsedCommandLine line;
    CommandEnd code = ParseCommandLine("show", argc, argv, {}, &options, &line);
    if (code)
        return *code;
    const std::vector<std::string> &files = line.files;
    if (files.empty())
        return UsageError("show", "no file given");

    ToolModule loaded;
    if (!loaded.Load(options))
        return exitFileFailed;
    const PcxModule &module = loaded.get();

    // The list the dialog steps through: the files the module accepts.
    int status = exitSuccess;
    std::vector<InputImage> inputs;
    for (const std::string &name : files) {
        FileFailure damaged;
        if (!ListInputImages(name, name, &inputs, &damaged)) {
            TellFailure(name, damaged.message);
            status = exitFileFailed;
        }
    }
    std::vector<HostImage> images;
    std::vector<std::string> labels;
    for (const InputImage &input : inputs) {
        HostTakeReports();
        HostImage image;
        FileFailure unidentified;
        if (IdentifyInputImage(module, input, &image, &unidentified)) {
            images.push_back(image);
            labels.push_back(input.label());
        } else {
            status = exitFileFailed;
            PrintFileReports(input.label().c_str(), HostTakeReports(), unidentified.message);
        }
    }

    bool interactive = IsTerminal(0) && IsTerminal(1);
    BeginTerminalDialogs();
    size_t index = 0;
    std::string dialogFailure;
    std::vector<HostReport> dialogReports;
    if (!images.empty() && !HostWindowsAvailable()) {
        std::fprintf(stderr, "q32pcx show: no window can be created here (no display or desktop): "
                             "the dialog cannot be shown; q32pcx info gives the files' properties\n");
        status = exitFileFailed;
        index = images.size();
    }
    while (index < images.size()) {
        size_t count = images.size();
        HostDialogChooser chooser;
        if (!interactive) {
            // Printed once per file: the walk goes on with "Suiv." while it is there.
            chooser = [&](const HostDialogView &view) {
                PrintOut("%s%s\n", index > 0 ? "\n" : "", labels[index].c_str());
                PutOut(RenderDialog(view, false).c_str());
                return Pressable(view, idNext) ? idNext : IDOK;
            };
        }
        else {
            chooser = TerminalDialogChooser(&interactive, index, labels);
        }
        HostTakeReports();
        INT_PTR result = HostShowDialog(module, images[index].fileData, index > 0,
                                        index + 1 < count, chooser);
        if (result == 2 && index > 0) {
            --index;
        } else if (result == 3 && index + 1 < count) {
            ++index;
        } else {
            if (result == 0) {
                status = exitFileFailed;
                dialogFailure = labels[index];
                dialogReports = HostTakeReports();
            }
            break;
        }
    }
    EndTerminalDialogs();
    if (!dialogFailure.empty())
        PrintFileReports(dialogFailure.c_str(), dialogReports, "the module showed no dialog");
    for (HostImage &image : images)
        HostReleaseImage(&image);
    return status;
}
