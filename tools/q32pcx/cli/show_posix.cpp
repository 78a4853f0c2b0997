// The show command's dialogs in a terminal, natively: drawn as text on a screen of its
// own (or below each other without attributes), keys read raw, the terminal restored at
// exit and on a signal.
#include "tools/q32pcx/cli/show_platform.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "tools/q32pcx/batch/terminal.h"
#include "tools/q32pcx/files/standard_streams.h"

namespace {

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
// Entered at the first dialog that fits the terminal.
bool rawEntered;

}  // namespace

void BeginTerminalDialogs()
{
    escapes = TerminalTakesEscapes();
    rawEntered = false;
}

HostDialogChooser TerminalDialogChooser(bool *interactive, size_t index,
                                        const std::vector<std::string> &labels)
{
    return [=, &labels](const HostDialogView &view) {
        int wanted = DialogColumns(view), columns = TerminalColumns(1);
        int wantedRows = DialogRows(view), rows = TerminalSizeOf(1).rows;
        if (!rawEntered && wanted > columns) {
            // Drawn on it, the dialog would wrap into nonsense: the listing.
            std::fprintf(stderr,
                         "q32pcx show: the terminal is %d columns wide and the dialog "
                         "needs %d: each dialog is printed instead\n",
                         columns, wanted);
            *interactive = false;
        } else if (!rawEntered && escapes && wantedRows > rows) {
            // Its top would scroll out of sight: the listing, and the size it needs.
            std::fprintf(stderr,
                         "q32pcx show: the terminal is %d rows high and the dialog "
                         "needs %d: each dialog is printed instead\n",
                         rows, wantedRows);
            *interactive = false;
        } else if (!rawEntered && !(rawEntered = EnterRawTerminal())) {
            *interactive = false;
        }
        if (!*interactive) {
            PrintOut("%s%s\n", index > 0 ? "\n" : "", labels[index].c_str());
            PutOut(RenderDialog(view, false).c_str());
            return Pressable(view, idNext) ? idNext : IDOK;
        }
        return TerminalChoice(view, index, labels.size(), labels[index].c_str());
    };
}

void EndTerminalDialogs()
{
    RestoreTerminal();
}
