// The native build's own paragraphs of the commands' descriptions: none, the common text
// tells it all.
#include "tools/q32pcx/cli/command_texts_platform.h"

const char showDialogNote[] = "";
const char convertPngNote[] = "";
const char convertSignalNote[] = "";
const char viewConsoleNote[] = "";
