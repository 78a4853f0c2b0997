// q32pcx show: the module's properties dialog for each file. "&Préc." and "&Suiv."
// step through the list as the module's flags say: the module is told which of the
// two make sense, and its result 2 or 3 moves to the previous or next file.
// Natively the dialog is drawn in the terminal and driven by keys; without a
// terminal each dialog is printed once.
#include <csignal>
#include <cstdio>
#include <cstring>

#include "tools/q32pcx/batch/terminal.h"
#include "tools/q32pcx/cli/dialog_fields.h"
#include "tools/q32pcx/cli/module_load.h"
#include "tools/q32pcx/cli/options.h"
#include "tools/q32pcx/cli/usage.h"
#include "tools/q32pcx/files/failure.h"
#include "tools/q32pcx/files/standard_streams.h"
#include "tools/q32pcx/formats/pcx/dcx_input.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

constexpr int idPrevious = 201;
constexpr int idNext = 202;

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

// ---- the terminal -------------------------------------------------------------------------------
#ifndef _WIN32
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

struct termios savedTerminal;
bool terminalRaw;
// Whether the dialog is drawn with attributes on a screen of its own: not with NO_COLOR
// nor on a dumb terminal, where each screen is printed below the last instead.
bool escapes;

const char leaveScreen[] = "\x1b[?25h\x1b[?1049l";

void RestoreTerminal()
{
    if (!terminalRaw)
        return;
    terminalRaw = false;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    ssize_t ignored = escapes ? write(STDOUT_FILENO, leaveScreen, sizeof leaveScreen - 1) : 0;
    (void)ignored;
}

void OnSignal(int signalNumber)
{
    RestoreTerminal();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Keys one at a time, no echo; Ctrl-C still interrupts (and the terminal is restored).
bool EnterRawTerminal()
{
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
        return false;
    struct termios raw = savedTerminal;
    raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    raw.c_iflag &= ~(tcflag_t)(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // A suspended tool would leave the terminal raw behind it.
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0)
        return false;
    terminalRaw = true;
    std::atexit(&RestoreTerminal);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(signalNumber, &OnSignal);
    if (escapes)
        PutOut("\x1b[?1049h\x1b[?25l");
    std::fflush(stdout);
    return true;
}

enum Key { keyNone, keyPrevious, keyNext, keyOk, keyCancel };

bool MoreInputSoon()
{
    struct pollfd waiting{STDIN_FILENO, POLLIN, 0};
    return poll(&waiting, 1, 50) > 0;
}

Key ReadKey()
{
    unsigned char c;
    if (read(STDIN_FILENO, &c, 1) != 1)
        return keyCancel;  // end of input
    switch (c) {
    case 'p': case 'P': return keyPrevious;
    case 'n': case 'N': case 's': case 'S': return keyNext;
    case '\r': case '\n': case 'o': case 'O': return keyOk;
    case 'q': case 'Q': return keyCancel;
    case 0x1B: {
        if (!MoreInputSoon())
            return keyCancel;  // Esc alone
        unsigned char sequence[2] = {0, 0};
        if (read(STDIN_FILENO, sequence, 1) != 1 || sequence[0] != '[' ||
            read(STDIN_FILENO, sequence + 1, 1) != 1)
            return keyNone;
        return sequence[1] == 'D' ? keyPrevious : sequence[1] == 'C' ? keyNext : keyNone;
    }
    default: return keyNone;
    }
}

int TerminalChoice(const HostDialogView &view, size_t index, size_t count, const char *path)
{
    for (;;) {
        PutOut(escapes ? "\x1b[H\x1b[2J" : "\r\n");
        PrintOut("q32pcx show \xe2\x80\x94 file %zu of %zu: %s\r\n", index + 1, count, path);
        std::string drawn = RenderDialog(view, escapes);
        for (size_t at = 0; (at = drawn.find('\n', at)) != std::string::npos; at += 2)
            drawn.replace(at, 1, "\r\n");
        PutOut(drawn.c_str());
        PrintOut("p previous \xc2\xb7 n next \xc2\xb7 Enter OK \xc2\xb7 Esc/q close"
                 " \xc2\xb7 ( ) disabled\r\n");
        std::fflush(stdout);
        switch (ReadKey()) {
        case keyPrevious:
            if (Pressable(view, idPrevious))
                return idPrevious;
            break;
        case keyNext:
            if (Pressable(view, idNext))
                return idNext;
            break;
        case keyOk: return IDOK;
        case keyCancel: return IDCANCEL;
        case keyNone: break;
        }
        PutOut("\a");
    }
}
#endif

}  // namespace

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
        std::string error;
        if (!ListInputImages(name, name, &inputs, &error)) {
            std::fprintf(stderr, "q32pcx: %s: %s\n", name.c_str(), error.c_str());
            status = exitFileFailed;
        }
    }
    std::vector<HostImage> images;
    std::vector<std::string> labels;
    for (const InputImage &input : inputs) {
        HostTakeReports();
        HostImage image;
        std::string error;
        if (IdentifyInputImage(module, input, &image, &error)) {
            images.push_back(image);
            labels.push_back(input.label());
        } else {
            status = exitFileFailed;
            PrintFileReports(input.label().c_str(), HostTakeReports(), error);
        }
    }

    bool interactive = IsTerminal(0) && IsTerminal(1);
#ifndef _WIN32
    escapes = TerminalTakesEscapes();
    bool raw = false;  // entered at the first dialog that fits the terminal
#endif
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
#ifndef _WIN32
        else {
            chooser = [&](const HostDialogView &view) {
                int wanted = DialogColumns(view), columns = TerminalColumns(1);
                int wantedRows = DialogRows(view), rows = TerminalSizeOf(1).rows;
                if (!raw && wanted > columns) {
                    // Drawn on it, the dialog would wrap into nonsense: the listing.
                    std::fprintf(stderr,
                                 "q32pcx show: the terminal is %d columns wide and the dialog "
                                 "needs %d: each dialog is printed instead\n",
                                 columns, wanted);
                    interactive = false;
                } else if (!raw && escapes && wantedRows > rows) {
                    // Its top would scroll out of sight: the listing, and the size it needs.
                    std::fprintf(stderr,
                                 "q32pcx show: the terminal is %d rows high and the dialog "
                                 "needs %d: each dialog is printed instead\n",
                                 rows, wantedRows);
                    interactive = false;
                } else if (!raw && !(raw = EnterRawTerminal())) {
                    interactive = false;
                }
                if (!interactive) {
                    PrintOut("%s%s\n", index > 0 ? "\n" : "", labels[index].c_str());
                    PutOut(RenderDialog(view, false).c_str());
                    return Pressable(view, idNext) ? idNext : IDOK;
                }
                return TerminalChoice(view, index, count, labels[index].c_str());
            };
        }
#endif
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
#ifndef _WIN32
    RestoreTerminal();
#endif
    if (!dialogFailure.empty())
        PrintFileReports(dialogFailure.c_str(), dialogReports, "the module showed no dialog");
    for (HostImage &image : images)
        HostReleaseImage(&image);
    return status;
}
