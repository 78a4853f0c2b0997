// The screen device context and logical palettes.
#include <vector>

#include "internal.h"

namespace {

// Both tables draw ids from separate ranges, so a palette handle given to ReleaseDC, or a context
// given to DeleteObject, is not found and changes nothing.
struct GdiState {
    // Holds the window passed to GetDC, which ReleaseDC compares with its own argument.
    platform::HandleTable<HWND> deviceContexts{platform::dcFirst, platform::dcLast};
    platform::HandleTable<std::vector<PALETTEENTRY>> palettes{platform::paletteFirst,
                                                              platform::paletteLast};
    int screenWidth = 1024;
    int screenHeight = 768;
};

GdiState gdi;

constexpr WORD paletteVersion = 0x300;

}  // namespace

namespace platform {

void GdiCounts(PlatformCounts &counts)
{
    counts.palettes = gdi.palettes.Count();
    counts.deviceContexts = gdi.deviceContexts.Count();
}

}  // namespace platform

// Every window draws on the one screen: each call gives a context of its own.
HDC GetDC(HWND window)
{
    return gdi.deviceContexts.Add(window);
}

int ReleaseDC(HWND window, HDC dc)
{
    HWND *owner = gdi.deviceContexts.Find(dc);
    // A mismatched window leaves the context live, so it still shows in GdiCounts.
    if (!owner || *owner != window)
        return 0;
    gdi.deviceContexts.Remove(dc);
    return 1;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!gdi.deviceContexts.Find(dc))
        return 0;
    switch (index) {
    case HORZRES: return gdi.screenWidth;
    case VERTRES: return gdi.screenHeight;
    default: return 0;
    }
}

void PlatformSetScreenSize(int width, int height)
{
    gdi.screenWidth = width;
    gdi.screenHeight = height;
}

HPALETTE CreatePalette(const LOGPALETTE *palette)
{
    // Runs before the argument checks so that a call with a bad palette is counted too.
    if (platform::CallFails(PlatformCallPalette))
        return 0;
    if (!palette || palette->palVersion != paletteVersion)
        return 0;
    const PALETTEENTRY *first = palette->palPalEntry;
    // The table keeps its own copy, so the caller may free the LOGPALETTE afterwards;
    // palNumEntries must not exceed the entries really present.
    return gdi.palettes.Add(std::vector<PALETTEENTRY>(first, first + palette->palNumEntries));
}

// The entries from start on, at most count of them; with no buffer, the palette's size.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY *entries)
{
    std::vector<PALETTEENTRY> *colours = gdi.palettes.Find(palette);
    if (!colours)
        return 0;
    UINT size = (UINT)colours->size();
    if (!entries)
        return size;
    if (start >= size)
        return 0;
    // The check above keeps size - start from wrapping, and start + count, which could overflow,
    // is never formed. With size 256, start 250 and count 10, 6 entries are copied.
    UINT copied = count < size - start ? count : size - start;
    for (UINT i = 0; i < copied; ++i)
        entries[i] = (*colours)[start + i];
    return copied;
}

BOOL DeleteObject(HGDIOBJ object)
{
    // A second delete of the same handle gives FALSE.
    return gdi.palettes.Remove(object) ? TRUE : FALSE;
}
