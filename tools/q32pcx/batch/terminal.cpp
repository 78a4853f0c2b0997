// The terminal the tool draws on.
#include "tools/q32pcx/batch/terminal.h"

#include <cstdlib>
#include <cstring>

// Answers each question from the window first, then the environment, then a fixed default. A
// variable counts only when it is wholly a decimal number from 1 to 10000: "120" is taken, "120x"
// and "0" are not.
int TerminalColumns(int fd)
{
    if (int columns = WindowColumns(fd); columns > 0)
        return columns;
    if (const char *text = std::getenv("COLUMNS")) {
        char *end = nullptr;
        long columns = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && columns > 0 && columns <= 10000)
            return (int)columns;
    }
    return 80;
}

namespace {

int Environment(const char *name, int fallback)
{
    if (const char *text = std::getenv(name)) {
        char *end = nullptr;
        long value = std::strtol(text, &end, 10);
        if (end != text && *end == '\0' && value > 0 && value <= 10000)
            return (int)value;
    }
    return fallback;
}

}  // namespace

TerminalSize TerminalSizeOf(int fd)
{
    TerminalSize size;
    size.columns = TerminalColumns(fd);
    size.rows = Environment("LINES", 24);
    // Comes last: it overwrites the rows only where the system tells them, so the fallback set
    // above stands otherwise.
    WindowSize(fd, &size);
    return size;
}

bool DumbTerminal()
{
    const char *term = std::getenv("TERM");
    return term && std::strcmp(term, "dumb") == 0;
}

bool TerminalTakesEscapes()
{
    const char *noColor = std::getenv("NO_COLOR");
    return !(noColor && *noColor) && !DumbTerminal();
}
