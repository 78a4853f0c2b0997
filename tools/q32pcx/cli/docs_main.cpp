// q32pcx-docs: writes the man page, the shell completions and the README's option list
// of q32pcx from its option table, at build time, so that none is written twice.
//   q32pcx-docs man|bash|zsh|fish|options > FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/q32pcx/cli/completions.h"
#include "tools/q32pcx/cli/manual.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: q32pcx-docs man|bash|zsh|fish|options\n");
        return 2;
    }
    std::string kind = argv[1], text;
    if (kind == "man")
        text = ManPage();
    else if (kind == "bash")
        text = BashCompletion();
    else if (kind == "zsh")
        text = ZshCompletion();
    else if (kind == "fish")
        text = FishCompletion();
    else if (kind == "options")
        text = MarkdownOptionList();
    else {
        std::fprintf(stderr, "q32pcx-docs: unknown kind '%s'\n", argv[1]);
        return 2;
    }
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0
               ? 0
               : 1;
}
