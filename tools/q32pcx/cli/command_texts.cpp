// What each command does, at length: the man page's description of the command; its
// first paragraph is the command's --help too. The options are the table's.
#include "tools/q32pcx/cli/command_texts.h"

#include <cstring>

namespace {

struct CommandText {
    const char *name;
    const char *text;
};

const CommandText texts[] = {
    {"info",
    "Identifies each FILE (- for standard input) with the module (qfPcxGetFileData) and prints the texts of\n"
    "its properties dialog (data type, size, resolution, image size, file size, format,\n"
    "compression, readable), the numbers of its FileData block and the PCX layout.\n"
    "A file the module turns down is reported on stderr with the module's message and\n"
    "its context (for example 821/1/2), and the other files are still handled.\n"
    "A DCX file (several PCX pages in one file) gives every page, each on its own.\n"
    "Where no window can be created (Windows without a display or desktop), the files\n"
    "are still described from the block and the layout, without the dialog's texts\n"
    "(\"dialog\": null in JSON), with one note on stderr.\n"
    "\n"
    "Exit status: 0 every file identified, 1 a file failed, 2 usage error.\n"},
    {"show",
    "Shows the module's properties dialog (\"Propri\xc3\xa9t\xc3\xa9s\") for the first FILE; its\n"
    "buttons \"Pr\xc3\xa9""c.\" and \"Suiv.\" step to the previous and next file of the list, OK\n"
    "ends. With one file both are hidden. Each page of a DCX file is one step of the\n"
    "list.\n"
    "\n"
    "On a terminal the dialog is drawn in the terminal: p or left arrow presses\n"
    "\"Pr\xc3\xa9""c.\", n, s or right arrow \"Suiv.\", Enter OK, Esc or q closes; a disabled button\n"
    "is drawn in parentheses. Without a terminal (stdin or stdout redirected) each\n"
    "dialog is printed once, from the first file to the last, and the command ends;\n"
    "so too, with a note on stderr, in a terminal narrower than the dialog (its window\n"
    "size, else $COLUMNS). With NO_COLOR set, or TERM=dumb, the dialog is drawn without\n"
    "attributes and without a screen of its own: each screen below the last.\n"
#ifdef _WIN32
    "On Windows the dialog is the real one when run from a console; where no window can\n"
    "be created (no display or desktop) nothing is shown and the command fails.\n"
#endif
    "\n"
    "Exit status: 0 success, 1 a file failed (it is left out of the list), 2 usage error.\n"},
    {"convert",
    "Converts images between PCX and PNG or PNM. An input's format comes from its\n"
    "content (PCX, DCX, PNG, PNM P1 to P6), else from its extension; an output's from\n"
    "its extension (.pcx, .png, .ppm, .pgm, .pbm) or --to. IN - reads standard input,\n"
    "OUT - writes standard output (with --to EXT): q32pcx convert - - --to ppm < a.pcx.\n"
    "What cannot be sought in (a pipe) is copied to a scratch file in TMPDIR first,\n"
    "since the module seeks; a PNM image read once streams as it comes.\n"
    "PCX files are read and written only through the module (qfPcxFileRead,\n"
    "qfPcxFileWrite); PCX to PCX works too.\n"
    "\n"
    "A DCX file (PCX pages in one file, known by its content, whatever its name) gives\n"
    "one output per page, named after the output with the page's number: scan.dcx to\n"
    "out.png writes out-1.png, out-2.png ... Each page reaches the module as a file of\n"
    "its own. A page the DCX table does not describe soundly (an offset inside the table,\n"
    "beyond the end of the file, not after the page before it) or that the module turns\n"
    "down fails alone, with the reason; the other pages are still converted. An output\n"
    "named .dcx is the same as --dcx.\n"
    "\n"
    "Data type of a PCX output, unless --type says otherwise: a 1-bit image gives\n"
    "blackwhite, grey gives gray256, a palette of 16 entries or fewer indexed16, a larger\n"
    "palette indexed256, RGB truecolor24. Going up is always possible (grey or indexed to\n"
    "truecolor24, 1-bit to any type, grey to indexed256, 16 entries to indexed256).\n"
    "Colours are never reduced unless an option below asks for it. When the input's form holds more than the type asked for\n"
    "(RGB for indexed256, indexed16, gray256 or blackwhite; grey for indexed16 or\n"
    "blackwhite; a palette that does not fit), the tool first counts the colours the image\n"
    "really has, in a pass over the file, and converts only when every one of them fits:\n"
    "an RGB image of at most 256 colours becomes indexed256, one of grey pixels gray256.\n"
    "Otherwise the conversion is refused and says why. The one exception is --type\n"
    "hicolor16, the user's explicit request for 16-bit colour: pixels are packed to 5-6-5\n"
    "and the module stores them as a 24-bit PCX file.\n"
    "\n"
    "Other outputs: .png keeps the input's form (1-bit, grey, palette or RGB) and its\n"
    "resolution; .ppm is always RGB (palette applied, grey and 1-bit expanded); .pgm takes\n"
    "grey (and 1-bit) images, .pbm black-and-white ones (the colours counted as above).\n"
    "A PCX output takes its resolution from the input (PNG pHYs, PCX header), else 72 dpi.\n"
    "PNG inputs: transparency is refused (a PCX file holds none), and 16-bit samples (PNM\n"
    "too) unless --depth 8 asks for them to be scaled;\n"
    "an alpha channel that is fully opaque is fine; palette indices beyond the palette\n"
    "are refused. PNG sizes: up to 1000000 x 1000000 pixels, rows streamed; an interlaced\n"
    "PNG is decoded whole, up to 256 MB of rows (beyond that it is refused).\n"
#ifdef _WIN32
    "This Windows build reads and writes PNG through the platform's imaging component\n"
    "(WIC), in the forms and with the refusals above. Its decoder holds the whole\n"
    "image, so a PNG input is taken up to 256 MB decoded (PNG outputs are written a row\n"
    "at a time). Where the platform's encoder does not write a form (Wine's writes them\n"
    "all), the nearest one that holds the same pixels is written, with a note on stderr:\n"
    "1-bit grey as 8-bit grey, a palette at the next index depth up to 8 bits, then RGB;\n"
    "RGB with an opaque alpha channel. The platform's encoder has no compression level:\n"
    "--compression is taken and has no effect there.\n"
#endif
    "\n"
    "Memory does not grow with the image: one row is held at a time. A progress bar is\n"
    "shown on stderr when it is a terminal and a conversion takes a while. Each output\n"
    "is written under a new temporary name in its directory (.NAME.q32pcx-RANDOM.tmp,\n"
    "created exclusively) and renamed when complete, so a failed conversion leaves no\n"
    "partial file and an existing file untouched. A signal that ends the tool (Ctrl-C,\n"
    "SIGTERM, SIGHUP, SIGPIPE, ...) removes the temporary first and then ends it by the\n"
    "same signal; SIGKILL cannot be caught and leaves the temporary behind.\n"
#ifdef _WIN32
    "On Windows Ctrl-C and Ctrl-Break remove the temporary and end the tool with status\n"
    "130 (129 when the console is closed, 143 at logoff or shutdown).\n"
#endif
    "An output name has at most 255 bytes (on Windows 255 characters, and at most 259\n"
    "with its directory); the temporary's name is cut to fit, a longer output name is\n"
    "refused.\n"
    "An existing output is replaced keeping its permission bits; one that is read-only\n"
    "is refused unless --force; --no-clobber leaves every existing output alone. An\n"
    "output that is a symbolic link keeps the link: its target is replaced.\n"
    "Outputs are compared with every input of the run by the file they name (./a.pcx,\n"
    "a link, on Windows A.PCX or .\\a.pcx name a.pcx): one that is an input is refused,\n"
    "and two outputs of one file refuse the run before anything is written.\n"
    "An input that is no image the tool reads, or a directory without -r, fails like a\n"
    "damaged file: the other inputs are still converted.\n"
    "\n"
    "Batches: -r takes, below each directory, the files whose content or extension shows\n"
    "an image the tool reads (so a README is left out), sorted by name; names starting\n"
    "with '.', links to directories and DIR itself are not walked. With -j the files are\n"
    "converted side by side in processes of their own (the module is one per process,\n"
    "so never in threads); the outputs are byte for byte those of -j 1, and each file's\n"
    "messages are printed together, whole lines, as it ends (on\n"
    "Windows, where each worker is the tool started again and takes every Nth file, a\n"
    "whole line at a time). On a terminal the bar shows the batch's place (3/15) and\n"
    "fits the terminal's width (its window size, else $COLUMNS), long names shortened;\n"
    "TERM=dumb gets no escapes. A batch ends with a summary, \"12 converted, 1 failed,\n"
    "2 skipped\", on a terminal or with --verbose. A signal that ends the tool is sent\n"
    "on to its workers, which remove their temporaries, before the tool clears its bar\n"
    "and ends by the same signal.\n"
    "--files-from LIST takes the inputs named in LIST (- for standard input), one a line,\n"
    "or each ended by NUL with -0 (find -print0), after those of the command line.\n"
#ifdef _WIN32
    "On Windows the names read from standard input are converted one after the other:\n"
    "the workers, each the tool started again, cannot read them there.\n"
#endif
    "A failed write gives the system's reason (\"write error: No space left on device\")\n"
    "for every output format, beside the module's own report for a PCX output.\n"
    "\n"
    "Exit status: 0 every file converted (or skipped), 1 a file failed (the module's message and its\n"
    "context on stderr; the other files are still converted), 2 usage error.\n"
    "\n"
    "Colour reduction, only when asked for. --colors N gives a PCX output indexed16 for\n"
    "N <= 16, else indexed256 (unless --type says otherwise), a PNG output indexed; an\n"
    "image of N colours or fewer is kept exactly. --palette FILE takes the colours of\n"
    "FILE in its order: a palette file (GIMP .gpl, Paint Shop Pro .pal, Adobe .act), a\n"
    "PCX or PNG with a palette, or any PCX or PNG of at most 256 colours (in the order\n"
    "they first appear). --grey is Rec. 601 luma, (299 R + 587 G + 114 B) / 1000\n"
    "rounded. --threshold without T is --threshold 128. --depth 8 scales each 16-bit\n"
    "sample (PNM maxval up to 65535) to 8 bits, rounded: (v x 255 + 32767) / 65535.\n"
    "Memory: --colors reads the input twice, once for the histogram of its colours (at\n"
    "most 262144 of them, about 4 MB; beyond that colours are counted at one bit less)\n"
    "and once to map the rows; --palette, --grey, --threshold and --depth 8 read it once.\n"
    "All of them hold one row at a time: an 8000 x 8000 photograph converts in about 25 MB\n"
    "with --colors 256 (the quantizer's own work included), under 10 MB with the others.\n"},
    {"view",
    "Draws each FILE (every page of a DCX file) in the terminal, under a title line that\n"
    "describes it as info --brief does. The image is scaled to fit the terminal, its aspect\n"
    "ratio kept, and never enlarged past 1:1 unless --upscale; each pixel drawn is the\n"
    "average of the pixels it covers, in the file's own sRGB values. The rows stream\n"
    "from the file through the scaler, so a tall image costs no more memory than a short\n"
    "one.\n"
    "\n"
    "Half blocks (two pixels a cell) are drawn in 24-bit colour where COLORTERM says\n"
    "truecolor or 24bit, else in the nearest of the terminal's 256 colours. The kitty\n"
    "graphics protocol is used where TERM names kitty or KITTY_WINDOW_ID is set; sixel only\n"
    "with --mode sixel. Standard output that is not a terminal is refused unless --force.\n"
#ifdef _WIN32
    "On Windows the console must take virtual terminal sequences; one that does not is\n"
    "told so.\n"
#endif
    "\n"
    "Exit status: 0 every file drawn, 1 a file failed, 2 usage error.\n"},
};

}  // namespace

const char *CommandDescription(const char *name)
{
    for (const CommandText &entry : texts)
        if (std::strcmp(entry.name, name) == 0)
            return entry.text;
    return "";
}
