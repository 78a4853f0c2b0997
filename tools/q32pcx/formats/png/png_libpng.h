// What the libpng reader and writer share: libpng's error and warning callbacks, and the
// texts they keep. An error unwinds to the setjmp of the call in progress.
#pragma once

#include <png.h>

#include <csetjmp>
#include <string>

// The texts of the last failure: libpng's own, and the system's reason when the file
// itself could not be read or written (then that is the one to tell).
struct PngTrouble {
    std::string libpng;
    std::string system;
};

inline void PngError(png_structp png, png_const_charp message)
{
    auto *trouble = (PngTrouble *)png_get_error_ptr(png);
    trouble->libpng = message;
    png_longjmp(png, 1);
}

// Warnings (a bad CRC in a skipped chunk, an odd tRNS) change nothing the tool does.
inline void PngWarning(png_structp, png_const_charp)
{
}

// Runs libpng calls with the error handler's landing point here; false when one failed.
// The landing point has a frame of its own, so nothing of the caller is clobbered.
template <typename Calls>
bool PngGuarded(png_structp png, const Calls &calls)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    calls();
    return true;
}
