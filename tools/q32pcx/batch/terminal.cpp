// The terminal the tool draws on.
#include "tools/q32pcx/batch/terminal.h"

#include <cstdlib>
#include <cstring>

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
