// What each command does, at length: the man page's description of the command; its
// first paragraph is the command's --help too. The options are the table's.
#include "tools/q32pcx/cli/command_texts.h"

#include <cstring>
#include <iterator>
#include <string>

#include "tools/q32pcx/cli/command_texts_platform.h"

namespace {

// A text in pieces: the platform's own paragraphs (command_texts_platform.h) sit between
// the common ones.
struct CommandText {
    // The command's word, which CommandDescription compares whole and with its case, so "Info"
    // does not find "info". It must be set in every row, since strcmp reads it without a check.
    // Two rows of one name would hide the second, as the search ends at the first match.
    const char *name;
    // Five is what convert fills: text, PNG note, text, signal note, text. Rows with fewer (info
    // and palette have one piece, show and view three) leave the rest null, as aggregate
    // initialisation does, and the join skips those. A sixth piece does not compile until this
    // bound is raised. The pointers refer to literals and to constant arrays that live as long as
    // the program, so a row owns nothing and nothing is freed. A platform without a note gives an
    // empty string here, not a null pointer, and it adds nothing to the text.
    const char *pieces[5];
};

// A comma ends a piece; literals with no comma between them are one piece. So the paragraph under
// Q32PCX_WITH_TIFF merges with the literal after it, and convert has five pieces with or without
// it. Accented letters are written as UTF-8 bytes in hex escapes. A hex escape takes every hex
// digit that follows, so "Pr\xc3\xa9" is closed before the "c": in one literal the escape would
// read a9c, too large for a char. "Propri\xc3\xa9t" needs no such break, t being no hex digit.
const CommandText texts[] = {
    {"info", {
    "Identifies each FILE (- for standard input) with the module (qfPcxGetFileData) and prints the texts of\n"
    "its properties dialog (data type, size, resolution, image size, file size, format,\n"
    "compression, readable), the numbers of its FileData block and the PCX layout.\n"
    "A file the module turns down is reported on stderr with the module's message and\n"
    "its context (for example 821/1/2), and the other files are still handled.\n"
    "A DCX file (several PCX pages in one file) gives every page, each on its own.\n"
    "Where no window can be created (Windows without a display or desktop), the files\n"
    "are still described from the block and the layout, without the dialog's texts\n"
    "(\"dialog\": null in JSON), with one note on stderr.\n"
    "The other formats the tool reads (PNG, PNM, BMP, GIF, TIFF, JPEG, TGA, WebP) are\n"
    "described by the tool's own readers: format, size, type, bits a pixel, resolution,\n"
    "every page of a GIF or TIFF file; in JSON the keys file, format, width, height,\n"
    "pages, type (black and white, grey, indexed, RGB), bits, dpi ([x, y] or null),\n"
    "paletteEntries for an indexed image, page for a page of a file of several, or\n"
    "error {text} for one that cannot be read.\n"
    "\n"
    "Exit status: 0 every file identified, 1 a file failed, 2 usage error.\n"}},
    {"show", {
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
    "attributes and without a screen of its own: each screen below the last.\n",
    showDialogNote,
    "\n"
    "Exit status: 0 success, 1 a file failed (it is left out of the list), 2 usage error.\n"}},
    {"convert", {
    "Converts images between PCX and PNG, PNM, BMP, GIF, TIFF, JPEG, WebP (and from TGA).\n"
    "An input's format comes from its content (PCX, DCX, PNG, PNM P1 to P6, BMP, GIF,\n"
    "TIFF, JPEG, WebP), else from its extension (a TGA file, which has no signature, by\n"
    "its .tga name); an output's from its extension (.pcx, .png, .ppm, .pgm, .pbm, .bmp,\n"
    ".gif, .tif, .tiff, .jpg, .jpeg, .webp) or --to. IN - reads standard input,\n"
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
    "16-bit samples (PNG, PNM of maxval above 255, TIFF) are kept, bit for bit, by a .png,\n"
    ".ppm, .pgm or .tif output (a PNM maxval below 65535 scaled up to the full 16 bits);\n"
    "every other output, PCX included, gets them scaled to 8 bits, each rounded, with a\n"
    "note once a run (none with -q or --depth 8, which asks for 8 bits everywhere, or when\n"
    "a reduction is asked for, which starts from 8 bits).\n"
    "A PCX output takes its resolution from the input (PNG pHYs, PCX header), else 72 dpi.\n"
    "PNG inputs: transparency is refused (a PCX file holds none); an alpha channel that\n"
    "is fully opaque (16-bit: rounding to 255) is fine; palette indices beyond the palette\n"
    "are refused. PNG sizes: up to 1000000 x 1000000 pixels, rows streamed; an interlaced\n"
    "PNG is decoded whole, up to 256 MB of rows (beyond that it is refused).\n"
    "\n"
    "The other formats, read:\n"
    "  BMP   Windows (40 to 124-byte headers) and OS/2 files; 1, 4, 8 bits through a\n"
    "        palette, 16, 24, 32 bits (bit fields too); RLE4 and RLE8; either direction.\n"
    "  TGA   colour-mapped, true-colour (15 to 32 bits) and grey; raw or RLE; either origin.\n"
    "  GIF   87a and 89a, interlaced; each frame is a page (scan.gif to out.png writes\n"
    "        out-1.png ...), composed on the screen with the frames before it as viewers\n"
    "        show it (GIF89a disposal); indexed when one colour table covers it, else RGB.\n"
    "  TIFF  every directory a page; strips or tiles; none, PackBits, LZW, Deflate, CCITT\n"
    "        G3/G4 (the predictor and FillOrder 2 too); 1, 2, 4, 8, 16-bit grey\n"
    "        (MinIsBlack or MinIsWhite), palette of 1 to 8 bits, 8 and 16-bit RGB; JPEG or\n"
    "        other compressions, CMYK, YCbCr and separate planes are refused, saying so.\n"
    "  JPEG  baseline and progressive; grey, RGB, CMYK and YCCK (as RGB); the EXIF\n"
    "        orientation is applied.\n"
    "  WebP  lossless and lossy; the first frame of an animation.\n"
    "16-bit samples (TIFF) go as PNG's do. Transparency (a GIF's\n"
    "transparent colour, alpha that is not fully opaque in BMP, TGA, TIFF, WebP) is\n"
    "refused, as PNG's is. Rows are streamed where the format allows (BMP and TGA read\n"
    "backwards by seeking, TIFF strips, JPEG scanlines); a whole frame, up to 256 MB of\n"
    "decoded pixels (beyond that refused), is held for: RLE BMP, bottom-up RLE TGA, a GIF\n"
    "page composed on its screen (a first frame that fills the screen streams, or when\n"
    "interlaced is held as its indices), TIFF tiles (a band of them), an orientation that\n"
    "turns the image (EXIF or TIFF), WebP. libjpeg-turbo holds a progressive JPEG within\n"
    "256 MB too.\n"
    "The other formats, written: .bmp 1 bit (black and white), 4 or 8 (palette, grey as\n"
    "a palette of levels), 24 (RGB), with the resolution; .gif one image of at most 256\n"
    "colours (an RGB input that has more is refused: add --colors 256); .tif every type,\n"
    "1-bit as CCITT G4, the others Deflate, with the resolution; .jpg grey or RGB (an\n"
    "indexed image as RGB) at --quality, with the resolution (JFIF); .webp RGB, lossless\n"
    "or lossy (held whole, at most 16383 x 16383). TGA is not written.\n",
    convertPngNote,
    #ifndef Q32PCX_WITH_TIFF
    "GIF, TIFF, JPEG and WebP are not available in this build (BMP and TGA are): they\n"
    "are refused, saying so.\n"
    #endif
    "\n"
    "Memory does not grow with the image: one row is held at a time. A progress bar is\n"
    "shown on stderr when it is a terminal and a conversion takes a while. Each output\n"
    "is written under a new temporary name in its directory (.NAME.q32pcx-RANDOM.tmp,\n"
    "created exclusively) and renamed when complete, so a failed conversion leaves no\n"
    "partial file and an existing file untouched. A signal that ends the tool (Ctrl-C,\n"
    "SIGTERM, SIGHUP, SIGPIPE, ...) removes the temporary first and then ends it by the\n"
    "same signal; SIGKILL cannot be caught and leaves the temporary behind.\n",
    convertSignalNote,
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
    "with '.', links to directories and DIR itself are not walked. Any depth is walked\n"
    "(natively through open directories: paths past the system's limit are converted\n"
    "too). What the walk cannot take (a directory it may not read, the entries of one\n"
    "it may not search, a file it cannot open to see what it is, on Windows a file\n"
    "named like a device: nul.pcx, COM1.x.pcx) fails alone, with its reason, and the\n"
    "rest goes on; the exit status is then 1. With -j the files are\n"
    "converted side by side in processes of their own (the module is one per process,\n"
    "so never in threads); the outputs are byte for byte those of -j 1, and each file's\n"
    "messages are printed together, whole lines, as it ends (on\n"
    "Windows, where each worker is the tool started again and takes every Nth file, a\n"
    "whole line at a time). On a terminal the bar shows the batch's place (3/15) and\n"
    "fits the terminal's width (its window size, else $COLUMNS), long names shortened;\n"
    "TERM=dumb gets no escapes. A batch ends with a summary, \"12 converted, 1 failed,\n"
    "2 skipped\" (each page of a DCX input counted), on a terminal or with --verbose.\n"
    "A signal that ends the tool is sent on to its workers, which remove their\n"
    "temporaries, before the tool clears its bar and ends by the same signal.\n"
    "A failed write gives the system's reason (\"write error: No space left on device\")\n"
    "for every output format, beside the module's own report for a PCX output.\n"
    "A full disk ends a batch, as every output after it would fail alike: the files\n"
    "being converted finish, no other is started, the outputs written stay, and \"the\n"
    "disk is full: the batch stops, 7 inputs not converted\" says so. Any other failed\n"
    "write (a file too large, a folder it may not write) fails its file alone.\n"
    "\n"
    "Exit status: 0 every file converted (or skipped), 1 a file failed (the module's message and its\n"
    "context on stderr; the other files are still converted, unless the disk is full),\n"
    "2 usage error.\n"}},
    {"palette", {
    "Prints the palette of IN, one colour a line as #rrggbb in the order of its entries,\n"
    "or with OUT writes it to that file, by OUT's extension: .gpl (GIMP), .pal (Paint\n"
    "Shop Pro, JASC text), .act (Adobe colour table; fewer than 256 entries give the\n"
    "772-byte form with the count, the entries past it black, none transparent), .pcx\n"
    "or .png (a swatch: 8 x 8 pixels an entry, 16 a row, its palette the entries).\n"
    "IN is an image that has a palette, known by its content (a PCX file, a PNG, a DCX\n"
    "file's page), or a palette file (.gpl, .pal JASC or RIFF, .act). An RGB or grey\n"
    "image has none and is refused.\n"
    "\n"
    "Exit status: 0 done, 1 IN has no palette or a file failed, 2 usage error.\n"}},
    {"view", {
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
    "with --mode sixel. Standard output that is not a terminal is refused unless --force.\n",
    viewConsoleNote,
    "\n"
    "Exit status: 0 every file drawn, 1 a file failed, 2 usage error.\n"}},
};

}  // namespace

// Finds the row of the name, joins its pieces on the first request and hands out the same text
// from then on. The caller must pass a real string, not null, and must not free or change what it
// gets. What a reader of the first paragraph alone sees ends at the first empty line of the row.
// In show, convert and view the platform's notes all come after that line, so the first paragraph
// is the same on every platform; a note moved above it would change that.
const char *CommandDescription(const char *name)
{
    // One string for each row of the table, at the same index, sized from the table so that a new
    // row needs no change here. They are static because the function returns a pointer into them:
    // a local string would be gone when the caller reads it. They are made empty at the first call
    // and filled singly, so a run that asks for one command's text joins only that one and the
    // other strings stay empty.
    static std::string joined[std::size(texts)];
    // The index is needed, not just the row, because it picks the joined string as well as the
    // table's entry. The order of the rows has no effect on what is found. With a handful of rows
    // a plain search from the top is enough, and nothing has to be kept sorted when a command is
    // added.
    for (size_t i = 0; i < std::size(texts); i++) {
        // strcmp gives 0 for equal strings, so anything else means another command and the search
        // goes on. The whole word counts: "con" does not find "convert", and an empty name matches
        // no row, since each has a name of at least one letter.
        if (std::strcmp(texts[i].name, name) != 0)
            continue;
        // An empty string means the row has not been joined yet. Every row begins with a literal
        // that is not empty, so after the first join this test is false for good. Without it a
        // second call for "view" would append the pieces again, doubling the text, and the growing
        // string could move and leave the pointer from the first call dangling. The pieces are put
        // together with nothing between them: each must end its last line with a newline, and an
        // empty line between paragraphs must be in a piece itself, as the "\n" that opens show's
        // last piece is.
        if (joined[i].empty())
            for (const char *piece : texts[i].pieces)
                if (piece)
                    joined[i] += piece;
        // The pointer stays good until the program's static objects are destroyed, since the
        // string is not touched again once joined. Pointers for different commands can be held
        // side by side, each row having its own string. A repeated call for one command gives the
        // same address.
        return joined[i].c_str();
    }
    // No row has this name. The caller gets an empty text, not null, so the result can be printed
    // or searched without a check; one that must tell an unknown command from a known one can test
    // the first character, as no joined text is empty.
    return "";
}
