// What the tool asks of the terminal it draws on: its width, and whether it takes
// escapes.
#pragma once

// The width of the terminal on fd: its window size, else $COLUMNS, else 80.
int TerminalColumns(int fd);
// The size of the terminal on fd in cells and, where the terminal says, in pixels (0
// when it does not): its window size, else $COLUMNS and $LINES, else 80 x 24.
struct TerminalSize {
    int columns = 80, rows = 24;
    int pixelWidth = 0, pixelHeight = 0;
};
TerminalSize TerminalSizeOf(int fd);
// Whether the terminal may be sent attributes (dim, underline) and screen control (the
// alternate screen, clearing): not with NO_COLOR set and not empty, nor with TERM=dumb.
bool TerminalTakesEscapes();
// TERM=dumb: a terminal that knows no escapes at all, not even erasing a line.
bool DumbTerminal();

// True when the stream is a terminal.
bool IsTerminal(int fd);
