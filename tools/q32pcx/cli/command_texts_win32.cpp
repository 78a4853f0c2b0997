// The windows build's own paragraphs of the commands' descriptions: its dialog, its PNG
// codec, its console.
#include "tools/q32pcx/cli/command_texts_platform.h"

// The header's extern declaration gives these constants external linkage; without that include
// each would be private to its file and the table would not link.
const char showDialogNote[] =
    "On Windows the dialog is the real one when run from a console; where no window can\n"
    "be created (no display or desktop) nothing is shown and the command fails.\n";

// "Above" holds because the table puts this note after convert's text on PNG.
const char convertPngNote[] =
    "This Windows build reads and writes PNG through the platform's imaging component\n"
    "(WIC), in the forms and with the refusals above. Its decoder holds the whole\n"
    "image, so a PNG input is taken up to 256 MB decoded (PNG outputs are written a row\n"
    "at a time). Where the platform's encoder does not write a form (Wine's writes them\n"
    "all), the nearest one that holds the same pixels is written, with a note on stderr:\n"
    "1-bit grey as 8-bit grey, a palette at the next index depth up to 8 bits, then RGB;\n"
    "RGB with an opaque alpha channel. The platform's encoder has no compression level:\n"
    "--compression is taken and has no effect there.\n";

// The statuses are 128 plus a signal's number, as shells report them: 2, 1 and 15 give 130, 129
// and 143.
const char convertSignalNote[] =
    "On Windows Ctrl-C and Ctrl-Break remove the temporary and end the tool with status\n"
    "130 (129 when the console is closed, 143 at logoff or shutdown).\n";

// Continues view's paragraph on output, so it opens with no empty line.
const char viewConsoleNote[] =
    "On Windows the console must take virtual terminal sequences; one that does not is\n"
    "told so.\n";
