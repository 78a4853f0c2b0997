// What the POSIX platform layer offers beyond the Win32 subset: the module's
// resource registration, and the hooks that hosts and tests use (live counts,
// fault injection, memory files, settings, the dialog driver).
// The module includes only the resource registration; nothing else of this
// header may appear in module/, pcx/ or dialog/.
#pragma once

#include "win32.h"

// ---- resources: registered by a module at load time ---------------------------------
struct PlatformStringResource {
    UINT id;
    const char *text;  // Windows-1252
};

struct PlatformControlResource {
    int id;                 // -1: no id of its own
    const char *className;  // "BUTTON", "STATIC", "EDIT"
    const char *text;       // Windows-1252
    DWORD style;            // full style, WS_CHILD | WS_VISIBLE included
    short x, y, cx, cy;     // dialog units
};

struct PlatformDialogResource {
    UINT id;
    const char *caption;  // Windows-1252
    DWORD style;
    short x, y, cx, cy;  // dialog units
    const char *fontName;
    int pointSize;
    const PlatformControlResource *controls;
    int controlCount;
};

// The fixed part of a version resource: FILEVERSION major, minor, build, revision.
struct PlatformVersionResource {
    WORD fileVersion[4];
};

struct PlatformResources {
    const PlatformStringResource *strings;
    int stringCount;
    const PlatformDialogResource *dialogs;
    int dialogCount;
    const PlatformVersionResource *version;  // nullptr: the module has none
};

// Gives the module its instance handle; the table must outlive the module.
Q32_PLATFORM_API HINSTANCE PlatformRegisterModule(const PlatformResources *resources);
Q32_PLATFORM_API void PlatformUnregisterModule(HINSTANCE instance);
// The file version of the registered module whose code holds address (one of its
// exports, for a host that loaded it): what GetFileVersionInfoA and VerQueryValueA give a
// Windows host. FALSE when no registered module lies there or it has no version.
Q32_PLATFORM_API BOOL PlatformModuleFileVersion(const void *address, WORD version[4]);

// Handles are 32-bit ids, never 0, from one range per kind, handed out in
// increasing order (a freed id comes back only after its range went round):
// memory 0x00010000+, palettes 0x10000000+, device contexts 0x18000000+,
// windows 0x20000000+, instances 0x30000000+, memory files 0x40000000+ (above
// every file descriptor).

// ---- live counts -------------------------------------------------------------------------
struct PlatformCounts {
    int memoryBlocks;  // allocated and not freed
    int locks;         // sum of the lock counts of all live blocks
    int palettes;      // created and not deleted
    int dialogs;       // open dialogs
    int deviceContexts;    // from GetDC, not released
    int freedWhileLocked;  // GlobalFree calls that found the block still locked (ever)
};
Q32_PLATFORM_API PlatformCounts PlatformGetCounts(void);

// ---- fault injection ------------------------------------------------------------------------
enum PlatformCall {
    PlatformCallAlloc = 0,  // GlobalAlloc
    PlatformCallRealloc,    // GlobalReAlloc
    PlatformCallLock,       // GlobalLock
    PlatformCallRead,       // _lread
    PlatformCallWrite,      // _lwrite
    PlatformCallSeek,       // _llseek
    PlatformCallPalette,    // CreatePalette
    PlatformCallString,     // LoadStringA
    PlatformCallDialog,     // DialogBoxParamA (creation fails: result -1)
    PlatformCallRandom,     // PlatformRandomBytes (the system gives no random bytes)
    PlatformCallCount_
};

// Every call of a kind counts, whatever its arguments (GlobalAlloc, GlobalReAlloc,
// GlobalLock, _lread, _lwrite, _llseek, CreatePalette, LoadStringA, DialogBoxParamA,
// PlatformRandomBytes).
// A planned fault fires once; the calls before and after it succeed.
// Make the nth call of that kind from now on fail (1 = the next one); 0 turns it off.
Q32_PLATFORM_API void PlatformFailNth(PlatformCall call, long nth);
// A failing write stores this many bytes first and reports them (a short write);
// -1 (the default) makes it report an error without storing anything. A failing
// write is always short: it stores at most one byte less than asked.
Q32_PLATFORM_API void PlatformSetShortWrite(long bytesStored);
// A failing read returns this many bytes (a short read, the data it got) instead
// of -1 when not -1 (the default); at most one byte less than asked.
Q32_PLATFORM_API void PlatformSetShortRead(long bytesDelivered);
// Calls of that kind made since the last reset.
Q32_PLATFORM_API long PlatformCallsMade(PlatformCall call);
// Clears every planned fault and every call count.
Q32_PLATFORM_API void PlatformResetFaults(void);

// ---- memory files: HFILE handles over a buffer of the layer's own ---------------------------
// The file starts as a copy of data; writes extend it.
Q32_PLATFORM_API HFILE PlatformOpenMemoryFile(const void *data, size_t size);
Q32_PLATFORM_API BOOL PlatformIsMemoryFile(HFILE file);
Q32_PLATFORM_API size_t PlatformMemoryFileSize(HFILE file);
Q32_PLATFORM_API const void *PlatformMemoryFileData(HFILE file);
Q32_PLATFORM_API void PlatformCloseMemoryFile(HFILE file);
// A window: the size bytes of the open file fd from offset on, as a memory file that
// reads them in place (it keeps a descriptor of its own; fd may be closed). Its
// positions count from offset, its end is offset + size (a file shorter than that
// reads short), and it cannot be written. Closed with PlatformCloseMemoryFile.
// HFILE_ERROR when size is beyond what a 32-bit position says.
Q32_PLATFORM_API HFILE PlatformOpenFileWindow(int fd, uint64_t offset, size_t size);
Q32_PLATFORM_API BOOL PlatformIsFileWindow(HFILE file);

// ---- random bytes ----------------------------------------------------------------------------
// count bytes from the system's random source (getrandom); FALSE when it gives none.
Q32_PLATFORM_API BOOL PlatformRandomBytes(void *into, size_t count);

// ---- settings -----------------------------------------------------------------------------------
// The win.ini-style file read by GetProfileIntA/StringA. Default: $Q32_WININI, else
// $HOME/.q32pcx/win.ini; a missing file gives every default. NULL restores the default.
Q32_PLATFORM_API void PlatformSetProfilePath(const char *path);
// The screen size that GetDeviceCaps reports (default 1024 x 768).
Q32_PLATFORM_API void PlatformSetScreenSize(int width, int height);

// ---- dialogs --------------------------------------------------------------------------------------
// Dialog units map to pixels through fixed base units: x * 6 / 4, y * 13 / 8, for
// x, y, cx and cy each on its own (truncated). A dialog whose owner is not one of
// the layer's dialogs (0, a host window) has its client area at screen (100, 80);
// a nested dialog's client area starts at its owner's client origin plus the
// template's x, y. The frame is 3 pixels on each side (WS_CAPTION or
// DS_MODALFRAME; 1 with WS_BORDER alone), plus a 19-pixel caption with WS_CAPTION.
// GetWindowRect gives screen coordinates; MoveWindow takes a control's position
// in its dialog's client coordinates. The owner is disabled while its nested
// dialog runs. WM_INITDIALOG's wParam is the first control of the template.
// DialogBoxParamA builds the controls from the template, sends WM_INITDIALOG, then
// calls the driver with the open dialog. The driver reads controls with the Win32
// calls above and presses buttons with PlatformDialogCommand until the dialog ends.
// When the driver returns and the dialog is still open, it is cancelled (IDCANCEL).
// Without a driver, the dialog is cancelled at once after initialisation.
typedef void (*PlatformDialogDriver)(HWND dialog, void *context);
Q32_PLATFORM_API void PlatformSetDialogDriver(PlatformDialogDriver driver, void *context);
// Sends WM_COMMAND with the control id (BN_CLICKED) to the dialog's procedure.
Q32_PLATFORM_API void PlatformDialogCommand(HWND dialog, int id);
// True once EndDialog has been called for the dialog.
Q32_PLATFORM_API BOOL PlatformDialogEnded(HWND dialog);
// Controls in template order (index from 0); 0 past the last.
Q32_PLATFORM_API HWND PlatformDialogControl(HWND dialog, int index);
Q32_PLATFORM_API int PlatformControlId(HWND control);
Q32_PLATFORM_API const char *PlatformControlClass(HWND control);
Q32_PLATFORM_API DWORD PlatformWindowStyle(HWND window);
