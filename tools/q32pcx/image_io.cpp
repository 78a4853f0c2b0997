/*
 * Answers small questions about pixel forms and palettes: the bytes a row takes, a form's name for
 * people, and whether a palette holds only greys or only black and white. The functions keep no
 * state.
 */
#include "tools/q32pcx/image_io.h"

size_t RowBytes(PixelForm form, int width)
{
    // A negative width counts as 0; cast directly it would become a huge size.
    size_t w = width > 0 ? (size_t)width : 0;
    switch (form) {
    case PixelForm::Bilevel:
        // Rounded up to whole bytes: 9 pixels take 2.
        return (w + 7) / 8;
    case PixelForm::Gray8:
    case PixelForm::Indexed8:
        return w;
    case PixelForm::Rgb24:
        return w * 3;
    case PixelForm::Rgb565:
        return w * 2;
    }
    return 0;
}

const char *PixelFormName(PixelForm form)
{
    switch (form) {
    case PixelForm::Bilevel:
        return "black and white";
    case PixelForm::Gray8:
        return "grey";
    case PixelForm::Indexed8:
        return "indexed";
    case PixelForm::Rgb24:
        return "RGB";
    case PixelForm::Rgb565:
        return "16-bit RGB";
    }
    return "?";
}

bool PaletteIsGray(const ImageInfo &info)
{
    // With no entries the loop finds nothing against it, so an empty palette counts as grey.
    for (int i = 0; i < info.paletteCount; ++i) {
        const uint8_t *entry = info.palette + 3 * i;
        if (entry[0] != entry[1] || entry[1] != entry[2])
            return false;
    }
    return true;
}

bool PaletteIsBlackWhite(const ImageInfo &info)
{
    // Order and number don't matter: white before black passes, and so does black alone.
    for (int i = 0; i < info.paletteCount; ++i) {
        const uint8_t *entry = info.palette + 3 * i;
        bool black = entry[0] == 0 && entry[1] == 0 && entry[2] == 0;
        bool white = entry[0] == 255 && entry[1] == 255 && entry[2] == 255;
        if (!black && !white)
            return false;
    }
    return true;
}
